#pragma once
// The podcast refresh schedule task: it waits as the profile's record of the
// last pass says, runs a pass when one is due and starts over; a wake ends any
// wait at once.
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
// runtime. Never blocks. Its waits count on the program's clock.
void run_schedule(runtime::Runtime& runtime, const framework::AppHandle& app, const std::shared_ptr<AppState>& state);

}  // namespace larkspin::podcast::schedule
