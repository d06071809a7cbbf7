#include "core/base/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace larkspin::base {
namespace {

// On Linux the "process" of these calls is one thread when given a thread id.
id_t this_thread_id() { return static_cast<id_t>(::syscall(SYS_gettid)); }

}  // namespace

int current_thread_nice() noexcept {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, this_thread_id());
    return errno == 0 ? nice : 0;
}

bool set_current_thread_nice(int nice) noexcept {
    return ::setpriority(PRIO_PROCESS, this_thread_id(), nice) == 0;
}

bool lower_current_thread_to_background() noexcept {
    if (current_thread_nice() >= kBackgroundNice) return true;
    return set_current_thread_nice(kBackgroundNice);
}

}  // namespace larkspin::base
