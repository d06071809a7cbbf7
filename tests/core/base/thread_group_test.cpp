#include "core/base/thread_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "support/wait.hpp"

namespace larkspin::base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ThreadGroup, StopCutsPausesShortAndJoinsEveryThread) {
    ThreadGroup group;
    std::atomic<int> paused_out{0};
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(group.start("group-test", [&](std::stop_token stop) {
            if (ThreadGroup::pause_unless_stopped(stop, 30s))
                ++paused_out;
            else
                ++stopped;
        }));
    }
    EXPECT_EQ(group.size(), 3U);
    const auto started = Clock::now();
    group.stop_and_join();
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(stopped.load(), 3);  // joined: every body has returned
    EXPECT_EQ(paused_out.load(), 0);
    EXPECT_EQ(group.size(), 0U);
    const auto refused = group.start("group-test", [](std::stop_token) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "stopped");
}

TEST(ThreadGroup, EndedThreadsAreJoinedWhenTheNextStarts) {
    ThreadGroup group;
    std::atomic<bool> ran{false};
    ASSERT_TRUE(group.start("group-test", [&](std::stop_token) { ran = true; }));
    ASSERT_TRUE(test::wait_until([&] { return ran.load(); }));
    // The body has returned; the next start joins it (its flag may trail the body).
    ASSERT_TRUE(test::wait_until([&] {
        EXPECT_TRUE(group.start("group-test", [](std::stop_token) {}));
        return group.size() <= 1U;
    }));
    EXPECT_TRUE(ThreadGroup::pause_unless_stopped(std::stop_token{}, 1ms));
}

// A body that holds the group's last reference lets go as it ends: the group
// is destroyed on its own member, which must not join itself.
TEST(ThreadGroup, TheLastOwnerMayLetGoOnAMemberThread) {
    auto group = std::make_shared<ThreadGroup>();
    std::weak_ptr<ThreadGroup> weak = group;
    std::atomic<bool> go{false};
    ASSERT_TRUE(group->start("group-test", [keep = group, &go](std::stop_token) {
        while (!go.load()) std::this_thread::yield();
    }));
    group.reset();
    go = true;
    EXPECT_TRUE(test::wait_until([&] { return weak.expired(); }));
}

}  // namespace
}  // namespace larkspin::base
