#include "app/queue/detached/step_rule.hpp"

namespace larkspin::queue::detached {

std::optional<std::size_t> step_position(std::size_t index, std::size_t count, StepDirection direction,
                                         RepeatMode repeat) noexcept {
    const bool backward = direction == StepDirection::Previous;
    switch (repeat) {
        case RepeatMode::One:
            return index;
        case RepeatMode::All:
            if (backward) return index == 0 ? count - 1 : index - 1;
            // A stored index past the end wraps like any other; the sum cannot
            // overflow in practice, but the modulo keeps it inside either way.
            return (index % count + 1) % count;
        case RepeatMode::Off:
            break;
    }
    if (backward) return index == 0 ? 0 : index - 1;
    if (index + 1 < count) return index + 1;
    return std::nullopt;
}

}  // namespace larkspin::queue::detached
