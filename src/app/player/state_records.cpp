#include "app/player/state_records.hpp"

#include <cmath>
#include <limits>

#include "app/queue/store.hpp"

namespace larkspin::player {

StateName state_name(std::uint8_t stored) noexcept {
    return stored <= static_cast<std::uint8_t>(StateName::Ended) ? static_cast<StateName>(stored) : StateName::Idle;
}

std::uint64_t snapshot_position_ms(const OutputClock& clock) noexcept {
    const double channels = clock.channels < 2 ? 1.0 : clock.channels;
    const double rate = clock.sample_rate == 0 ? 1.0 : clock.sample_rate;
    const double frames = clock.written_samples >= clock.base_samples
                              ? static_cast<double>(clock.written_samples - clock.base_samples)
                              : -static_cast<double>(clock.base_samples - clock.written_samples);
    const double elapsed = frames * 1000.0 / (channels * rate) * static_cast<double>(clock.speed);
    std::int64_t elapsed_ms = 0;
    if (std::isnan(elapsed)) {
        elapsed_ms = 0;
    } else if (elapsed >= 9.2e18) {
        elapsed_ms = std::numeric_limits<std::int64_t>::max();
    } else if (elapsed <= -9.2e18) {
        elapsed_ms = std::numeric_limits<std::int64_t>::min();
    } else {
        elapsed_ms = static_cast<std::int64_t>(elapsed);
    }
    // Saturating sum: a clock far off must not wrap into a huge position.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(clock.base_position_ms, elapsed_ms, &sum))
        sum = elapsed_ms > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return sum < 1 ? 0 : static_cast<std::uint64_t>(sum);
}

std::int64_t crossfade_setting_ms(const std::optional<std::string>& text) {
    return queue::parse_int_setting(text).value_or(0);
}

bool keep_awake_setting(const std::optional<std::string>& text) {
    if (text && (*text == "0" || *text == "false")) return false;
    return true;
}

AbLoop AbLoop::from_points(std::uint64_t a, std::uint64_t b) {
    AbLoop loop;
    if (a != 0) loop.a_ms = a;
    if (b != 0) loop.b_ms = b;
    return loop;
}

}  // namespace larkspin::player
