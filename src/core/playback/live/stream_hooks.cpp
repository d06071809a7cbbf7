#include "core/playback/live/stream_hooks.hpp"

#include "core/text/http_url.hpp"
#include "core/text/public_url.hpp"

namespace larkspin::live {

tl::expected<RedirectAction, std::string> radio_redirect_rule(bool public_only, const RedirectAttempt& attempt) {
    if (attempt.requested.size() >= kMaxRequestedUrls) return tl::unexpected(std::string(kTooManyRedirects));
    const bool allowed = public_only ? text::is_public_http_url(attempt.next) : text::is_http_url(attempt.next);
    return allowed ? RedirectAction::Follow : RedirectAction::Stop;
}

RedirectPolicyHook redirect_policy_hook(bool public_only) {
    return [public_only](const RedirectAttempt& attempt) { return radio_redirect_rule(public_only, attempt); };
}

TitleMarkHook title_mark_hook(std::shared_ptr<Timeshift> buffer) {
    return [buffer = std::move(buffer)](std::optional<std::string> title) {
        buffer->push_title_mark(std::move(title));
    };
}

}  // namespace larkspin::live
