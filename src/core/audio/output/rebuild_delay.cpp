/*
 * Doubles a stuck output's rebuild wait up to a minute and keeps the failure streak in one
 * process-wide atomic.
 */
#include "core/audio/output/rebuild_delay.hpp"

#include <algorithm>

namespace larkspin::output {

std::chrono::seconds first_rebuild_delay(std::uint32_t s) noexcept
{
    if (s == 0)
        return std::chrono::seconds(0);
    // For s = 3 this is 3 << 2 = 12 s, for s = 5 it is 48 s; larger streaks never reach the shift.
    if (s <= 5)
        return std::chrono::seconds(3LL << (s - 1));
    return std::chrono::seconds(60);
}

std::chrono::seconds next_rebuild_delay(std::chrono::seconds d) noexcept
{
    if (d < std::chrono::seconds(2))
        return std::chrono::seconds(3);
    return std::min(d * 2, std::chrono::seconds(60));
}

std::atomic<std::uint32_t>& rebuild_streak() noexcept
{
    static std::atomic<std::uint32_t> streak{0};
    return streak;
}

std::uint32_t take_rebuild_streak(std::chrono::steady_clock::duration played) noexcept
{
    if (played >= kSettledPlay) {
        // This request itself uses 0, so the next early failure reads 1 and waits 3 s.
        rebuild_streak().store(1);
        return 0;
    }
    return rebuild_streak().fetch_add(1);
}

void note_output_stopped(std::chrono::steady_clock::duration played) noexcept
{
    if (played >= kSettledPlay)
        rebuild_streak().store(0);
}

}  // namespace larkspin::output
