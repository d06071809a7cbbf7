#include "app/state/worker_thread.hpp"

#include <sys/resource.h>

#include <fstream>

#include <gtest/gtest.h>

namespace larkspin::state {
namespace {

// Caps the address space just above what the process maps now, so the next
// thread's stack cannot be mapped and the system refuses the thread.
void refuse_new_threads() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (1u << 20);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

TEST(WorkerThreadDeathTest, RefusedThreadEndsTheProcessNamingTheWorker) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            refuse_new_threads();
            WorkerThread worker("mpd-worker");
        },
        "^spawn mpd-worker thread: ");
}

}  // namespace
}  // namespace larkspin::state
