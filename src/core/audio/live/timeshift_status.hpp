#pragma once
// The time-shift display's event: how far playback lags the live edge and how
// much the buffer can hold, sent at most once a second and only when the lag
// moved by a second or more, or 5 seconds have passed since the last one.
#include <cstdint>
#include <optional>
#include <string>

#include "core/audio/live/live_context.hpp"
#include "core/playback/live/timeshift.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::live {

// The payload of "player:radio-timeshift"; capacity_ms is null while the buffer
// has no byte rate.
struct RadioTimeshift {
    std::int64_t track_id = 0;
    std::uint64_t behind_ms = 0;
    std::optional<std::uint64_t> capacity_ms;
};

constexpr auto describe(wire::Tag<RadioTimeshift>) {
    using R = RadioTimeshift;
    return wire::record<R>("RadioTimeshift", wire::field("track_id", &R::track_id),
                           wire::field("behind_ms", &R::behind_ms), wire::field("capacity_ms", &R::capacity_ms));
}

// What was last emitted; owned by the thread that feeds one buffer.
struct StatusGate {
    std::optional<std::int64_t> last_emit_ms;  // monotonic clock
    std::uint64_t last_behind_ms = 0;
};

// The status event's payload for this buffer state, or none when the gate holds
// it back (and then the gate is unchanged). Reads the program clock.
std::optional<RadioTimeshift> next_timeshift_status(StatusGate& gate, std::int64_t track_id,
                                                          const TimeshiftStatus& status);

// Reads the buffer's state and emits "player:radio-timeshift" when the gate lets it.
void emit_timeshift_status(StatusGate& gate, const LiveContext& context, const Timeshift& buffer);

}  // namespace larkspin::live
