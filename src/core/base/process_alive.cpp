/*
 * Probes the id with signal 0, which checks for the process without signalling it.
 */
#include "core/base/process_alive.hpp"

#include <signal.h>

#include <cerrno>

namespace larkspin::base {

bool process_may_be_running(pid_t pid) noexcept {
    // To kill(), such ids mean groups of processes, not a single one.
    if (pid <= 0) return true;
    if (::kill(pid, 0) == 0) return true;
    return errno != ESRCH;
}

}  // namespace larkspin::base
