/*
 * Works out where a seek press lands, in milliseconds, holding both directions at the ends of the
 * range instead of wrapping round.
 */
#include "platform/media_controls/control_event.hpp"

#include <limits>

namespace larkspin::media_controls {
namespace {

std::uint64_t control_event_move(std::uint64_t from, bool forward, std::uint64_t amount) noexcept {
    // Unsigned subtraction would wrap, so 5000 back from 3000 gives 0.
    if (!forward) return from < amount ? 0 : from - amount;
    // The room left is compared because from + amount could itself overflow.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - from;
    return amount > room ? std::numeric_limits<std::uint64_t>::max() : from + amount;
}

}  // namespace

std::uint64_t seek_target(std::uint64_t position_ms, const ControlEvent& event) noexcept {
    switch (event.kind) {
        case ControlKind::SeekStep: return control_event_move(position_ms, event.forward, kSeekStepMs);
        case ControlKind::SeekBy: return control_event_move(position_ms, event.forward, event.amount_ms);
        case ControlKind::SetPosition: return event.amount_ms;
        default: return position_ms;
    }
}

}  // namespace larkspin::media_controls
