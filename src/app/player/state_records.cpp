/*
 * Converts raw numbers and setting text into record values, with fallbacks for unusable input.
 */
#include "app/player/state_records.hpp"

#include "app/queue/store.hpp"

namespace larkspin::player {

// The bound keeps the cast within the named values: 3 gives Paused, 5 gives Idle.
StateName state_name(std::uint8_t stored) noexcept {
    return stored <= static_cast<std::uint8_t>(StateName::Ended) ? static_cast<StateName>(stored) : StateName::Idle;
}

std::int64_t crossfade_setting_ms(const std::optional<std::string>& text) {
    return queue::parse_int_setting(text).value_or(0);
}

AbLoop AbLoop::from_points(std::uint64_t a, std::uint64_t b) {
    AbLoop loop;
    if (a != 0) loop.a_ms = a;
    if (b != 0) loop.b_ms = b;
    return loop;
}

}  // namespace larkspin::player
