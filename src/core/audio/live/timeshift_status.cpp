/*
 * Turns a snapshot of the buffer into a lag report and decides whether to send it.
 * emit_timeshift_status takes the snapshot, next_timeshift_status judges it against the caller's
 * gate, and a payload that passes goes to the context's emit hook as JSON. The gate is updated
 * before the send, so a report whose hook throws or is not set still counts as the last one.
 */
#include "core/audio/live/timeshift_status.hpp"

#include <chrono>

#include "core/base/clock.hpp"
#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::live {
namespace {

constexpr std::int64_t kStatusMinGapMs = 1000;
constexpr std::int64_t kStatusRefreshMs = 5000;
constexpr std::uint64_t kStatusLagStepMs = 1000;

std::uint64_t status_whole_ms(std::chrono::nanoseconds d) {
    return d.count() <= 0 ? 0 : static_cast<std::uint64_t>(d.count() / 1'000'000);
}

}  // namespace

std::optional<RadioTimeshift> next_timeshift_status(StatusGate& gate, std::int64_t track_id,
                                                          const TimeshiftStatus& status) {
    const std::int64_t now = clock::monotonic_ms();
    const std::int64_t since = gate.last_emit_ms ? now - *gate.last_emit_ms : 0;
    if (gate.last_emit_ms && since < kStatusMinGapMs) return std::nullopt;
    const std::uint64_t behind = status_whole_ms(status.delay);
    // The lags are unsigned, so the larger leads the subtraction; otherwise a shrinking lag would
    // wrap to a huge step.
    const std::uint64_t moved = behind > gate.last_behind_ms ? behind - gate.last_behind_ms : gate.last_behind_ms - behind;
    // After a report of 4000 ms, a lag of 4600 is held back 1.5 seconds later, while 5000 passes.
    if (gate.last_emit_ms && moved < kStatusLagStepMs && since < kStatusRefreshMs) return std::nullopt;
    gate.last_emit_ms = now;
    gate.last_behind_ms = behind;
    RadioTimeshift out{track_id, behind, std::nullopt};
    if (status.window) out.capacity_ms = status_whole_ms(*status.window);
    return out;
}

void emit_timeshift_status(StatusGate& gate, const LiveContext& context, const Timeshift& buffer) {
    const auto payload = next_timeshift_status(gate, context.track_id, buffer.snapshot());
    if (!payload || !context.emit) return;
    try {
        context.emit(kRadioTimeshiftEvent, wire::to_json(*payload));
    } catch (...) {
        // A display that cannot be told never stops the stream.
        log::warn(kLiveLogTarget, "time-shift status not sent",
                  {{"err", base::exception_text(std::current_exception())}});
    }
}

}  // namespace larkspin::live
