// The network library's own threads when the system refuses to start them.
#include <gtest/gtest.h>

#include "app/netlib/runtime.hpp"
#include "support/refused_threads.hpp"

namespace larkspin::netlib {
namespace {

// A fresh process each, so that no earlier test has started the threads yet.
TEST(NetlibRuntimeDeathTest, ARuntimeWithoutAnyThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::refuse_new_threads();
            runtime::spawn([] {});
        },
        "^network library runtime");
    EXPECT_DEATH(
        {
            test::refuse_new_threads();
            runtime::run_call([] {});
        },
        "^network library runtime");
}

}  // namespace
}  // namespace larkspin::netlib
