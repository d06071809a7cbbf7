#include "core/artwork/motion_cache/redirect_policy.hpp"

#include "core/text/public_url.hpp"

namespace larkspin::motion_cache {

std::string_view redirect_stop_text(RedirectStop stop) {
    return stop == RedirectStop::TooManyRedirects ? "too many redirects" : "unsafe redirect target";
}

tl::expected<void, RedirectStop> safe_redirect(const RedirectAttempt& attempt) {
    if (attempt.visited.size() > kMaxRedirects) return tl::unexpected(RedirectStop::TooManyRedirects);
    if (!is_safe_target(attempt.next)) return tl::unexpected(RedirectStop::UnsafeTarget);
    return {};
}

bool is_safe_target(std::string_view address) {
    const auto parsed = text::parse_web_host(address);
    if (!parsed || parsed->scheme != "https") return false;
    if (parsed->kind != text::WebHost::Kind::Name) return parsed->public_address;
    const std::string_view name = parsed->name;
    return name != "localhost" && !(name.size() > 10 && name.ends_with(".localhost"));
}

}  // namespace larkspin::motion_cache
