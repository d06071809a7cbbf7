#pragma once
// The callables a station's network worker is given: the one that records each
// announced stream title as a title mark in the time-shift buffer, and the
// redirect rule of the station's HTTP client.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

struct RedirectAttempt {
    std::string_view next;                     // the address the server redirects to
    std::span<const std::string> requested;    // the chain so far, the first request included
};

// Stop: hand the redirect response itself to the caller.
enum class RedirectAction : std::uint8_t { Follow, Stop };

// http::radio_probe_redirect in the station worker's terms: while fewer than 10
// addresses have been requested in the chain, follows a redirect to a public
// http(s) address (`public_only`, set when the station's own address is public)
// or to any http(s) address (flag clear), and stops at anything else. The tenth
// redirect fails with "too many redirects". Pure.
tl::expected<RedirectAction, std::string> radio_redirect_rule(bool public_only, const RedirectAttempt& attempt);

// The redirect rule with its flag bound, in the form the HTTP client calls.
using RedirectPolicyHook = std::function<tl::expected<RedirectAction, std::string>(const RedirectAttempt&)>;
RedirectPolicyHook redirect_policy_hook(bool public_only);

// Called on the network worker's thread with every announced title (absent when
// the station announces none); records it as a title mark at the buffer's live
// edge. Holds a shared reference to the buffer until it is dropped.
using TitleMarkHook = std::function<void(std::optional<std::string> title)>;
TitleMarkHook title_mark_hook(std::shared_ptr<Timeshift> buffer);

}  // namespace larkspin::live
