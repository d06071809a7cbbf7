// The start-up clock: counted from its first use, never running backwards.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/state/ready.hpp"
#include "support/in_child.hpp"

namespace larkspin::ready {
namespace {

TEST(ReadyClock, StartsAtItsFirstUseAndNeverGoesBack) {
    // A process of its own, where nothing has read the clock yet.
    test::in_child([](const auto&) {
        EXPECT_EQ(since_launch_ms(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto first = since_launch_ms();
        EXPECT_GE(first, 5u);
        EXPECT_GE(since_launch_ms(), first);
    });
}

}  // namespace
}  // namespace larkspin::ready
