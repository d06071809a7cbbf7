#include "core/audio/output/stream_error.hpp"

#include <limits>

#include "core/logging/log.hpp"

namespace larkspin::output {
namespace {

constexpr std::string_view kStreamErrorLogTarget = "larkspin::audio::output";
constexpr std::uint32_t kUnderrunBurst = 1000;
constexpr std::uint32_t kErrorBurst = 50;
constexpr auto kWindow = std::chrono::seconds(1);
constexpr auto kCooldown = std::chrono::seconds(3);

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

bool cooled_down(const RecoveryPolicy& p, Clock::time_point now) noexcept
{
    return !p.last_rebuild || at_least(*p.last_rebuild, now, kCooldown);
}

// Returns the count of the current one-second window after counting this event.
std::uint32_t count_in_window(std::optional<Clock::time_point>& start, std::uint32_t& count, Clock::time_point now)
{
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
    return "audio backend error";
}

std::string error_text(const StreamError& e)
{
    return e.message.empty() ? std::string(describe_kind(e.kind)) : e.message;
}

RecoveryDecision decide(RecoveryPolicy& p, Clock::time_point now, bool device_loss)
{
    saturating_inc(p.total_errors);
    const bool burst = count_in_window(p.error_window_start, p.error_window_count, now) >= kErrorBurst;
    if (!p.first_error_seen) {
        p.first_error_seen = true;
        if (device_loss) {
            p.device_loss_armed = true;
            p.last_rebuild = now;
        }
        return {RecoveryDecision::Action::Report, device_loss, 0};
    }
    const bool rebuild = device_loss ? (cooled_down(p, now) || !p.device_loss_armed) : (burst && cooled_down(p, now));
    if (!rebuild)
        return {};
    if (device_loss)
        p.device_loss_armed = true;
    p.last_rebuild = now;
    return {RecoveryDecision::Action::Rebuild, false, p.total_errors};
}

ErrorReaction handle_stream_error(RecoveryPolicy& policy, StreamEventCounters& counters, const StreamError& e,
                                  Clock::time_point now)
{
    ErrorReaction reaction;
    RecoveryDecision decision;
    switch (e.kind) {
    case StreamErrorKind::RouteChanged:
        counters.device_changes.fetch_add(1);
        return reaction;
    case StreamErrorKind::RealtimeDenied:
        counters.realtime_denials.fetch_add(1);
        return reaction;
    case StreamErrorKind::StreamInvalidated:
        reaction.rebuild_request = !counters.invalidated.exchange(true);
        return reaction;
    case StreamErrorKind::Xrun: {
        counters.underruns.fetch_add(1);
        const std::uint32_t n = count_in_window(policy.underrun_window_start, policy.underrun_window_count, now);
        if (n < kUnderrunBurst || !cooled_down(policy, now))
            return reaction;
        policy.last_rebuild = now;
        decision = {RecoveryDecision::Action::Rebuild, false, n};
        break;
    }
    case StreamErrorKind::DeviceNotAvailable:
        reaction.device_loss = true;
        decision = decide(policy, now, true);
        break;
    default:
        decision = decide(policy, now, false);
        break;
    }
    switch (decision.action) {
    case RecoveryDecision::Action::Nothing:
        break;
    case RecoveryDecision::Action::Report:
        log::warn(kStreamErrorLogTarget, "audio stream error", {{"err", error_text(e)}});
        reaction.pause_message = "audio device error: " + error_text(e);
        if (decision.auto_rebuild) {
            reaction.auto_rebuild = true;
            reaction.rebuild_request = true;
        }
        break;
    case RecoveryDecision::Action::Rebuild:
        log::warn(kStreamErrorLogTarget, "audio stream keeps failing; dropping it and rebuilding the output",
                  {{"err", error_text(e)}, {"errors", decision.errors}});
        reaction.rebuild_request = true;
        break;
    }
    return reaction;
}

}  // namespace larkspin::output
