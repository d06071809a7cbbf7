// The network library's own threads when the system refuses to start them.
#include <sys/resource.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/netlib/runtime.hpp"

namespace larkspin::netlib {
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

// A fresh process each, so that no earlier test has started the threads yet.
TEST(NetlibRuntimeDeathTest, ARuntimeWithoutAnyThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            refuse_new_threads();
            runtime::spawn([] {});
        },
        "^network library runtime");
    EXPECT_DEATH(
        {
            refuse_new_threads();
            runtime::run_call([] {});
        },
        "^network library runtime");
}

}  // namespace
}  // namespace larkspin::netlib
