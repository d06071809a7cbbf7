#pragma once
// The catalogue mirror's progress: the interface event and the task's counts.
#include <cstdint>
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin {
class TaskHandle;
}

namespace larkspin::remote::mirror {

// "remote:mirror-progress" {"phase", "done", "total"} as given, then the task's
// progress with negative counts as 0. Emit failures are dropped.
void report_progress(const framework::AppHandle& app, TaskHandle* task, std::string_view phase,
                   std::int64_t done, std::int64_t total);

}  // namespace larkspin::remote::mirror
