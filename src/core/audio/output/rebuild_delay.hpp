#pragma once
// The back-off of the stuck-output rebuild loop and the process-wide rebuild streak
// that carries it across outputs: a stream that keeps failing soon after it starts
// waits longer before each rebuild, one that played for a while starts again at 0.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace larkspin::output {

// A stream that played at least this long before its stop or rebuild request resets the streak.
inline constexpr std::chrono::seconds kSettledPlay{10};

// First delay for streak s: 0, then 3, 6, 12, 24, 48, then 60 seconds.
std::chrono::seconds first_rebuild_delay(std::uint32_t streak) noexcept;
// Delay after `d`: 3 when d < 2 s, else twice d, at most 60 s.
std::chrono::seconds next_rebuild_delay(std::chrono::seconds d) noexcept;

// The streak shared by all output threads of the process.
std::atomic<std::uint32_t>& rebuild_streak() noexcept;
// A rebuild request: returns the streak value to use and advances the streak.
std::uint32_t take_rebuild_streak(std::chrono::steady_clock::duration played) noexcept;
// A stop: a settled stream resets the streak to 0.
void note_output_stopped(std::chrono::steady_clock::duration played) noexcept;

}  // namespace larkspin::output
