/*
 * Decides, for one redirect answer at a time, whether the client goes on, stops at that answer or
 * fails. Apart from never_follow_redirect, the policies share one shape: chain_too_long first,
 * then a test of attempt.next, whose outcome follow_or turns into Follow or the refusal that
 * policy uses. No state is kept between calls, so the whole history must arrive in
 * attempt.requested.
 */
#include "core/http/redirect_policies.hpp"

#include "core/base/strings.hpp"
#include "core/text/http_url.hpp"
#include "core/text/public_url.hpp"
#include "core/text/url_origin.hpp"

namespace larkspin::http {
namespace {

constexpr std::size_t kPluginMaxRedirects = 10;
constexpr std::size_t kDeezerLinkMaxRedirects = 4;
constexpr std::size_t kRadioMaxRedirects = 9;
constexpr std::size_t kDeezerDownloadMaxRedirects = 4;
constexpr std::size_t kSameOriginMaxRedirects = 10;
constexpr std::size_t kArchiveMaxRedirects = 5;

// The chain holds the first request and every redirect followed so far, so the
// k-th redirect sees k addresses.
bool chain_too_long(const RedirectAttempt& attempt, std::size_t max_redirects) noexcept {
    // With a limit of 4, the fourth redirect sees 4 addresses and passes, and the fifth sees 5 and
    // is refused.
    return attempt.requested.size() > max_redirects;
}

RedirectVerdict follow_or(bool follow, RedirectVerdict otherwise) noexcept {
    return follow ? RedirectVerdict::Follow : otherwise;
}

// Only `domain` is lowered here, so `host` must already be in lower case. The character before the
// suffix has to be a dot: for "example.org", "img.example.org" has one at index 15 - 11 - 1 = 3
// and passes, while "badexample.org" has a "d" at index 2 and fails. An empty domain matches
// nothing.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    const std::string wanted = base::to_lower_ascii(domain);
    if (host == wanted) return true;
    return host.size() > wanted.size() && host.ends_with(wanted) && host[host.size() - wanted.size() - 1] == '.';
}

}  // namespace

bool is_public_url(std::string_view url) { return text::is_public_http_url(url); }

bool is_public_https_url(std::string_view url) {
    const auto parsed = text::parse_web_host(url);
    if (!parsed || parsed->scheme != "https") return false;
    // Address literals are judged by their range alone; the name tests below apply to names only.
    if (parsed->kind != text::WebHost::Kind::Name) return parsed->public_address;
    const std::string_view name = parsed->name;
    return name != "localhost" && !name.ends_with(".localhost");
}

RedirectVerdict plugin_download_redirect(const RedirectAttempt& attempt) {
    if (chain_too_long(attempt, kPluginMaxRedirects)) return RedirectVerdict::TooManyRedirects;
    return follow_or(is_public_https_url(attempt.next), RedirectVerdict::UnsafeTarget);
}

RedirectVerdict deezer_link_redirect(const RedirectAttempt& attempt,
                                     const std::function<bool(std::string_view)>& is_deezer_link) {
    if (chain_too_long(attempt, kDeezerLinkMaxRedirects)) return RedirectVerdict::TooManyRedirects;
    // The function is tested before it is called, since calling an empty std::function throws;
    // without one, the answer is Stop.
    return follow_or(is_deezer_link && is_deezer_link(attempt.next), RedirectVerdict::Stop);
}

RedirectVerdict radio_probe_redirect(const RedirectAttempt& attempt, bool guard) {
    if (chain_too_long(attempt, kRadioMaxRedirects)) return RedirectVerdict::TooManyRedirects;
    return follow_or(guard ? is_public_url(attempt.next) : text::is_http_url(attempt.next), RedirectVerdict::Stop);
}

RedirectVerdict deezer_download_redirect(const RedirectAttempt& attempt) {
    if (chain_too_long(attempt, kDeezerDownloadMaxRedirects)) return RedirectVerdict::TooManyRedirects;
    return follow_or(is_public_url(attempt.next), RedirectVerdict::Stop);
}

RedirectVerdict same_origin_redirect(const RedirectAttempt& attempt) {
    if (chain_too_long(attempt, kSameOriginMaxRedirects)) return RedirectVerdict::TooManyRedirects;
    // front() on an empty chain would be undefined, so this has to come before it.
    if (attempt.requested.empty()) return RedirectVerdict::Stop;
    const auto first = text::url_origin(attempt.requested.front());
    const auto next = text::url_origin(attempt.next);
    // The target is compared with the first request, not the latest hop, so a chain cannot drift
    // away step by step. "null" stands for an opaque origin, and two of those do not count as
    // equal.
    return follow_or(first && next && *first != "null" && *first == *next, RedirectVerdict::Stop);
}

RedirectVerdict never_follow_redirect(const RedirectAttempt&) { return RedirectVerdict::Stop; }

RedirectVerdict archive_redirect(const RedirectAttempt& attempt, std::string_view archive_domain,
                                 std::string_view image_domain) {
    if (chain_too_long(attempt, kArchiveMaxRedirects)) return RedirectVerdict::TooManyRedirects;
    const auto parsed = text::parse_web_host(attempt.next);
    const bool allowed = parsed && parsed->scheme == "https" && parsed->kind == text::WebHost::Kind::Name &&
                         (is_domain_or_subdomain(parsed->name, archive_domain) ||
                          is_domain_or_subdomain(parsed->name, image_domain));
    return follow_or(allowed, RedirectVerdict::Stop);
}

std::string_view verdict_text(RedirectVerdict verdict) noexcept {
    switch (verdict) {
        case RedirectVerdict::TooManyRedirects: return kTooManyRedirectsText;
        case RedirectVerdict::UnsafeTarget: return kUnsafeRedirectTargetText;
        default: return {};
    }
}

}  // namespace larkspin::http
