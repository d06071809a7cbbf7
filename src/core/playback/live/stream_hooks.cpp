/*
 * Adapts a station's redirect policy and its time-shift buffer into callables: redirect attempts
 * are repackaged for core/http and the verdict translated back, while announced titles go to the
 * buffer.
 */
#include "core/playback/live/stream_hooks.hpp"

#include "core/http/redirect_policies.hpp"

namespace larkspin::live {

tl::expected<RedirectAction, std::string> radio_redirect_rule(bool public_only, const RedirectAttempt& attempt) {
    const auto verdict = http::radio_probe_redirect(http::RedirectAttempt{attempt.next, attempt.requested}, public_only);
    switch (verdict) {
        case http::RedirectVerdict::Follow: return RedirectAction::Follow;
        case http::RedirectVerdict::Stop: return RedirectAction::Stop;
        // Every verdict besides Follow and Stop becomes an error with its text, so none is
        // followed by accident.
        default: return tl::unexpected(std::string(http::verdict_text(verdict)));
    }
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
