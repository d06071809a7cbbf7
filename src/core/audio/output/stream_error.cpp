/*
 * Sorts stream errors into a reaction that the caller carries out; nothing is paused or rebuilt
 * here. Route changes and refused real-time scheduling are only counted, an invalidated stream
 * asks for one rebuild, and the other kinds go through the policy's gate, underruns only once they
 * come in a burst. The counters are atomic but the policy's window fields are plain, so calls
 * sharing a policy must not overlap.
 */
#include "core/audio/output/stream_error.hpp"

#include <limits>

#include "core/logging/log.hpp"

namespace larkspin::output {
namespace {

constexpr std::string_view kStreamErrorLogTarget = "larkspin_lib::audio::output";
constexpr std::uint32_t kUnderrunBurst = 1000;
constexpr auto kWindow = std::chrono::seconds(1);

// Stops at the maximum, since wrapping to 0 would drop a running burst below its threshold.
void saturating_inc(std::uint32_t& v) noexcept
{
    if (v != std::numeric_limits<std::uint32_t>::max())
        ++v;
}

// Whole seconds from `since` to `now`, an earlier `now` counting as zero.
bool at_least(Clock::time_point since, Clock::time_point now, std::chrono::seconds span) noexcept
{
    return now > since && std::chrono::duration_cast<std::chrono::seconds>(now - since) >= span;
}

// Returns the count of the current one-second window after counting this event.
std::uint32_t count_in_window(std::optional<Clock::time_point>& start, std::uint32_t& count, Clock::time_point now)
{
    // The window starts at its first event: one 0.9 s later adds to the count, one 1.0 s later
    // opens a new window at 1.
    if (!start || at_least(*start, now, kWindow)) {
        start = now;
        count = 1;
    } else {
        saturating_inc(count);
    }
    return count;
}

}  // namespace

std::string_view describe_kind(StreamErrorKind kind) noexcept
{
    switch (kind) {
    case StreamErrorKind::RouteChanged: return "the audio route changed";
    case StreamErrorKind::RealtimeDenied: return "real-time scheduling was refused";
    case StreamErrorKind::StreamInvalidated: return "the stream configuration is no longer valid";
    case StreamErrorKind::Xrun: return "buffer underrun or overrun";
    case StreamErrorKind::DeviceNotAvailable: return "the requested device is no longer available";
    case StreamErrorKind::DeviceBusy: return "the device is busy";
    case StreamErrorKind::HostUnavailable: return "the audio server is unavailable";
    case StreamErrorKind::InvalidInput: return "invalid input";
    case StreamErrorKind::PermissionDenied: return "permission denied";
    case StreamErrorKind::ResourceExhausted: return "resource exhausted";
    case StreamErrorKind::UnsupportedConfig: return "unsupported stream configuration";
    case StreamErrorKind::UnsupportedOperation: return "unsupported operation";
    case StreamErrorKind::Backend: return "audio backend error";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind lacks a text.
    return "audio backend error";
}

std::string error_text(const StreamError& e)
{
    return e.message.empty() ? std::string(describe_kind(e.kind)) : e.message;
}

ErrorReaction handle_stream_error(RecoveryPolicy& policy, StreamEventCounters& counters, const StreamError& e,
                                  Clock::time_point now)
{
    ErrorReaction reaction;
    audio::StreamErrorGate::Verdict verdict;
    switch (e.kind) {
    case StreamErrorKind::RouteChanged:
        counters.device_changes.fetch_add(1);
        return reaction;
    case StreamErrorKind::RealtimeDenied:
        counters.realtime_denials.fetch_add(1);
        return reaction;
    case StreamErrorKind::StreamInvalidated:
        // `exchange` returns the old value, so only the call that sets the flag requests a
        // rebuild; repeats return an empty reaction while it stays set.
        reaction.rebuild_request = !counters.invalidated.exchange(true);
        return reaction;
    case StreamErrorKind::Xrun: {
        counters.underruns.fetch_add(1);
        const std::uint32_t n = count_in_window(policy.underrun_window_start, policy.underrun_window_count, now);
        // The gate is asked only from the 1000th underrun within a window; smaller bursts leave it
        // untouched and show up just in the counter.
        if (n < kUnderrunBurst || !policy.gate.cooled_down(now))
            return reaction;
        policy.gate.accept(now);
        // Built by hand as Act, so a burst goes straight to a rebuild request without a pause
        // message, and the log reports the window's count as its errors.
        verdict = {audio::StreamErrorGate::Answer::Act, false, n};
        break;
    }
    case StreamErrorKind::DeviceNotAvailable:
        // A lost device is the urgent kind: it rebuilds at once, then once per cool-down.
        reaction.device_loss = true;
        // `device_loss` is already set, so the caller learns of the loss even when the gate
        // answers Quiet.
        verdict = policy.gate.observe(now, true);
        break;
    default:
        verdict = policy.gate.observe(now, false);
        break;
    }
    switch (verdict.answer) {
    case audio::StreamErrorGate::Answer::Quiet:
        break;
    case audio::StreamErrorGate::Answer::First:
        log::warn(kStreamErrorLogTarget, "audio stream error", {{"err", error_text(e)}});
        reaction.pause_message = "audio device error: " + error_text(e);
        // Without this flag a first error only logs and carries the pause message; no rebuild is
        // asked for.
        if (verdict.accepted_at_once) {
            reaction.auto_rebuild = true;
            reaction.rebuild_request = true;
        }
        break;
    case audio::StreamErrorGate::Answer::Act:
        log::warn(kStreamErrorLogTarget, "audio stream keeps failing; dropping it and rebuilding the output",
                  {{"err", error_text(e)}, {"errors", verdict.total}});
        // `auto_rebuild` stays unset here, unlike in the accepted first error above.
        reaction.rebuild_request = true;
        break;
    }
    return reaction;
}

}  // namespace larkspin::output
