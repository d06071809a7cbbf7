/*
 * Carries redirect questions from the motion cache's types to the HTTP layer and the answers back.
 * The attempt is passed on as it came, and the verdict returns as a value or a RedirectStop.
 */
#include "core/artwork/motion_cache/redirect_policy.hpp"

#include "core/http/redirect_policies.hpp"

namespace larkspin::motion_cache {

std::string_view redirect_stop_text(RedirectStop stop) {
    return http::verdict_text(stop == RedirectStop::TooManyRedirects ? http::RedirectVerdict::TooManyRedirects
                                                                     : http::RedirectVerdict::UnsafeTarget);
}

tl::expected<void, RedirectStop> safe_redirect(const RedirectAttempt& attempt) {
    switch (http::plugin_download_redirect(http::RedirectAttempt{attempt.next, attempt.visited})) {
        case http::RedirectVerdict::TooManyRedirects: return tl::unexpected(RedirectStop::TooManyRedirects);
        case http::RedirectVerdict::Follow: return {};
        // Any verdict but the two named stops the chain, so a new one would refuse rather than
        // follow.
        default: return tl::unexpected(RedirectStop::UnsafeTarget);
    }
}

bool is_safe_target(std::string_view address) { return http::is_public_https_url(address); }

}  // namespace larkspin::motion_cache
