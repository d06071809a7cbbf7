#pragma once
// The podcast refresh schedule task: it waits as the profile's record of the
// last pass says, runs a pass when one is due and starts over; a wake ends any
// wait at once.
#include <chrono>
#include <memory>

namespace larkspin {
class AppState;
namespace framework {
struct AppHandle;
}
namespace runtime {
class Runtime;
}
}  // namespace larkspin

namespace larkspin::podcast::schedule {

// Spawns the task on `runtime`; it holds the state weakly and ends with the
// runtime. Never blocks. Every wait lasts its length divided by `wait_divisor`
// (1 but in tests, which shorten the minutes to moments).
void run_schedule(runtime::Runtime& runtime, const framework::AppHandle& app, const std::shared_ptr<AppState>& state,
                  std::chrono::milliseconds::rep wait_divisor = 1);

}  // namespace larkspin::podcast::schedule
