#pragma once
// When the automatic refresh pass runs: about every six hours after the last
// full pass, never sooner than five minutes after the schedule starts waiting,
// woken early whenever a profile becomes active or podcasts are switched on or off.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace larkspin {
class AppState;
}

namespace larkspin::podcast::schedule {

inline constexpr std::chrono::milliseconds kRefreshInterval{21'600'000};
inline constexpr std::chrono::milliseconds kShortestWait{300'000};
inline constexpr std::chrono::milliseconds kSettingsRetry{60'000};

struct ScheduleState {
    enum class Kind : std::uint8_t { Off, Unreadable, Never, Elapsed };
    Kind kind = Kind::Off;
    std::int64_t elapsed_ms = 0;  // for Elapsed
};

ScheduleState due_state(const AppState& state);

// How long to wait in this state; none: only a wake ends the wait.
std::optional<std::chrono::milliseconds> wait_for(const ScheduleState& state);

// After a wait ran out: whether the pass is due now (no record, or at most five
// minutes short of the interval).
bool pass_due(const ScheduleState& state);

// Ends the schedule's current wait at once, or its next one when it does not
// wait now; several wakes before a wait count as one. Any thread.
void wake();

// The schedule's side of the wake: `on_wake` is called by wake() while it is
// set; a wake stored before it was set is reported by the return value.
bool set_wake_listener(std::function<void()> on_wake);

}  // namespace larkspin::podcast::schedule
