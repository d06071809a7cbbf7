#pragma once
// Whether a process id may still name a running process, for sweeps that remove
// what an ended process left behind under names carrying its id.
#include <sys/types.h>

namespace larkspin::base {

// False only when the system says no process has this id; true for a running
// process, one this user may not signal, and an id of 0 or below (never taken
// for ended). A reused id keeps a leftover one start longer, never removes a
// live writer's file. Any thread.
bool process_may_be_running(pid_t pid) noexcept;

}  // namespace larkspin::base
