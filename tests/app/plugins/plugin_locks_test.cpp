// One plug-in's lock shared by queued command steps (which hold no thread
// while they wait) and background look-ups that wait on their own thread.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/plugins/plugin_locks.hpp"
#include "support/job_threads.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

struct Order {
    std::mutex mutex;
    std::vector<std::string> seen;
    void add(const std::string& who) {
        std::lock_guard lock(mutex);
        seen.push_back(who);
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

TEST(PluginLocks, QueuedStepsAndWaitingThreadsTakeTurnsInArrivalOrder) {
    plugins::PluginLocks locks;
    auto lock = locks.lock_host("tunes");
    Order order;
    std::thread waiter;
    {
        test::JobThreads threads;
        lock->lock();
        lock->run(threads.post(), [&] { order.add("first step"); });
        waiter = std::thread([&] {
            const auto held = locks.lock_plugin("tunes");
            order.add("waiting thread");
        });
        ASSERT_TRUE(test::wait_until([&] { return lock->waiters() == 2; }));
        lock->run(threads.post(), [&] { order.add("second step"); });
        // Another id never waits for this one.
        locks.lock_host("other")->run(threads.post(), [&] { order.add("other id"); });
        ASSERT_TRUE(test::wait_until([&] { return order.size() == 1; }));
        EXPECT_EQ(lock->waiters(), 3u);
        lock->unlock();
        ASSERT_TRUE(test::wait_until([&] { return order.size() == 4; }));
        waiter.join();
    }
    EXPECT_EQ(order.seen, (std::vector<std::string>{"other id", "first step", "waiting thread", "second step"}));
    EXPECT_EQ(lock->waiters(), 0u);
}

TEST(PluginLocks, AStepDroppedUnrunOrThrowingStillPassesTheLockOn) {
    plugins::PluginLocks locks;
    auto lock = locks.lock_host("tunes");
    Order order;  // outlives the threads that run the steps
    test::JobThreads threads;
    lock->lock();
    // A shut-down runtime lets its queued jobs go without running them.
    lock->run([](std::function<void()>) {}, [] { ADD_FAILURE() << "dropped step ran"; });
    lock->run(threads.post(), [] { throw std::runtime_error("step fault"); });
    lock->run(threads.post(), [&] { order.add("after"); });
    lock->unlock();
    ASSERT_TRUE(test::wait_until([&] { return order.size() == 1; }));
    ASSERT_TRUE(test::wait_until([&] { return lock->waiters() == 0; }));
}

}  // namespace
}  // namespace larkspin
