#pragma once
// The backup schedule, `run_loop`: one task on the shared runtime that runs a
// backup whenever the settings make one due, waits in between on timers of the
// program's clock, is woken early by every settings change, looks at the wall
// clock at least every kDueCheckMs while a run is not yet due, and announces each
// completed run with "backup:completed". After a cancelled or failed run it
// waits an hour (or for a settings change) before it looks again, so a failure
// that persists costs one run per hour. Settings reads and runs go to the
// blocking pool; the waits hold no thread. It never stops on an error, and it
// ends with the runtime: the exit's shutdown drops its pending wait, and a run
// in progress stops at its next profile with the program's stop.
#include <cstdint>
#include <memory>
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::backup {

class BackupSignal;

inline constexpr std::int64_t kStartupDelayMs = 15'000;
inline constexpr std::int64_t kStateRetryMs = 30'000;
inline constexpr std::int64_t kSettingsRetryMs = 60'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kBackOffMs = 3'600'000;
// The longest spell of a wait for a due run: the due time is on the wall clock,
// which a suspend or a clock correction moves apart from the timers' clock.
inline constexpr std::int64_t kDueCheckMs = 300'000;
inline constexpr std::string_view kCompletedEvent = "backup:completed";

// Starts the loop on `app`'s runtime (nothing without one). It looks AppState up
// in `app`'s managed state at every round and holds it only while a step uses
// it, so a loop that outlives the state finds it gone. `signal` becomes the
// loop's: its listener is the loop's own. Never blocks.
void run_loop(const framework::AppHandle& app, std::shared_ptr<BackupSignal> signal);

}  // namespace larkspin::backup
