/*
 * Builds and takes apart the URLs of a WebDAV source. An address as typed passes through
 * normalize_endpoint once, and its result is the base that resource_url extends with encoded path
 * segments. In the other direction href_segments cuts a URL or path into decoded segments, so that
 * two spellings of one address can be compared. redirect_policy stands apart from these and judges
 * each redirect by the chain of addresses before it. The functions share no state.
 */
#include "core/netlib/webdav_address.hpp"

#include "core/base/strings.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/text/percent.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::netlib::webdav {
namespace {

constexpr std::string_view kNotValidAddress = "not a valid address";
constexpr std::size_t kLongestRedirectChain = 5;

NetError invalid() { return NetError::protocol(std::string(kNotValidAddress)); }

// Bytes kept as they are in a path segment: everything but controls, DEL, space,
// '"', "#", "%", "/", "<", ">", "?", "`", "{", "}", "\" and non-ASCII bytes.
bool keeps_in_segment(unsigned char c) noexcept {
    // Bytes from 0x80 up are escaped one by one, so "é" in UTF-8 becomes "%C3%A9". "%" is escaped
    // too: a file really named "a%20b" is sent as "a%2520b" and decodes to its own name again.
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '"': case '#': case '%': case '/': case '<': case '>': case '?': case '`': case '{': case '}':
        case '\\': return false;
        default: return true;
    }
}

// Lower-cased so that "HTTPS" compares equal to "https". Without a scheme the result is empty and
// matches neither name in redirect_policy.
std::string scheme_of(std::string_view url) {
    const auto cut = text::cut_scheme(url);
    return cut ? base::to_lower_ascii(cut->scheme) : std::string();
}

}  // namespace

tl::expected<std::string, NetError> normalize_endpoint(std::string_view address, bool allow_plain_http) {
    const std::string_view text = text::trim_white_space(address);
    auto parsed = text::parse_url(text);
    if (!parsed) return tl::unexpected(invalid());
    if (parsed->scheme == "http") {
        if (!allow_plain_http) return tl::unexpected(NetError::protocol(std::string(kPlainHttpNotAccepted)));
    } else if (parsed->scheme != "https") {
        return tl::unexpected(NetError::protocol("not an http(s) address"));
    }
    if (!parsed->host || parsed->host->empty()) return tl::unexpected(invalid());
    // Looked for in the typed text, since the URL built below takes only scheme, host, port and
    // path: a user name in the address would otherwise vanish without a word.
    const auto cut = text::cut_scheme(text);
    if (cut && text::cut_authority(cut->rest.substr(cut->rest.starts_with("//") ? 2 : 0), true).user_info)
        return tl::unexpected(NetError::protocol("the address must not contain credentials"));
    std::string path = parsed->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) path = "/";
    std::string url = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) url += ":" + std::to_string(*parsed->port);
    return url + path;
}

tl::expected<std::string, NetError> resource_url(std::string_view base_url, std::string_view path, bool trailing_slash) {
    auto parsed = text::parse_url(base_url);
    if (!parsed || !parsed->host) return tl::unexpected(invalid());
    std::string url_path = parsed->path;
    while (!url_path.empty() && url_path.back() == '/') url_path.pop_back();
    std::size_t start = 0;
    // "<=" lets an empty path run once, with an empty segment that is skipped. The last segment
    // ends at path.size(), which puts start one beyond it and ends the loop.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        if (!segment.empty()) url_path += "/" + text::percent_encode_unless(segment, &keeps_in_segment);
        start = slash + 1;
    }
    if (trailing_slash || url_path.empty()) url_path += "/";
    std::string url = parsed->scheme + "://" + *parsed->host;
    if (parsed->port) url += ":" + std::to_string(*parsed->port);
    return url + url_path;
}

// The escapes are resolved before the UTF-8 is checked, because one character may be spread over
// several of them.
std::string percent_decode(std::string_view segment) {
    return base::utf8_lossy(text::percent_decode_lenient(segment));
}

std::vector<std::string> href_segments(std::string_view href) {
    if (const auto scheme_end = href.find("://"); scheme_end != std::string_view::npos) {
        const auto slash = href.find('/', scheme_end + 3);
        href = slash == std::string_view::npos ? std::string_view{} : href.substr(slash);
    }
    href = href.substr(0, std::min(href.find_first_of("#?"), href.size()));
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= href.size()) {
        const std::size_t slash = std::min(href.find('/', start), href.size());
        // Split first and decoded afterwards, so an escaped slash stays inside its segment:
        // "/a%2Fb/c" gives "a/b" and "c".
        if (slash > start) segments.push_back(percent_decode(href.substr(start, slash - start)));
        start = slash + 1;
    }
    return segments;
}

tl::expected<http::RedirectAction, std::string> redirect_policy(const http::RedirectAttempt& attempt) {
    // The whole chain is searched, not just the last address: once one request went over https, no
    // later one may go over plain http.
    if (scheme_of(attempt.next) == "http")
        for (const auto& earlier : attempt.requested)
            if (scheme_of(earlier) == "https") return http::RedirectAction::Stop;
    if (attempt.requested.size() >= kLongestRedirectChain) return http::RedirectAction::Stop;
    return http::RedirectAction::Follow;
}

}  // namespace larkspin::netlib::webdav
