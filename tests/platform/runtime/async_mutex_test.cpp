// Jobs under one AsyncMutex take turns in the order handed over, and a job
// waiting for its turn leaves the pool's threads to other work.
#include "platform/runtime/async_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspin::runtime {
namespace {

using namespace std::chrono_literals;

TEST(AsyncMutex, JobsTakeTurnsInTheOrderHandedOver) {
    auto runtime = std::make_shared<Runtime>(1, 4);
    AsyncMutex gate;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::promise<void> all_done;
    for (int i = 0; i < 20; ++i)
        gate.run(runtime, [&, i] {
            if (++inside > 1) overlapped = true;
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --inside;
            if (i == 19) all_done.set_value();
        });
    ASSERT_EQ(all_done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    runtime->shutdown();
}

// Two pool threads: the first job holds one, the waiting one holds none, so a
// plain job on the other thread can release the first.
TEST(AsyncMutex, AWaitingJobHoldsNoThread) {
    auto runtime = std::make_shared<Runtime>(1, 2);
    AsyncMutex gate;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> second_ran;
    gate.run(runtime, [released] { released.wait_for(10s); });
    gate.run(runtime, [&] { second_ran.set_value(); });
    gate.run(runtime, [] {});
    runtime->spawn_blocking([&] { release.set_value(); });
    EXPECT_EQ(second_ran.get_future().wait_for(10s), std::future_status::ready);
    runtime->shutdown();
}

// A thread's turn through hold() queues with the jobs: it waits for the job
// handed over before it, and the job handed over after it waits for its guard.
TEST(AsyncMutex, AThreadHoldsItsTurnInOrderWithTheJobs) {
    auto runtime = std::make_shared<Runtime>(1, 2);
    AsyncMutex gate;
    std::mutex mutex;
    std::vector<int> order;
    auto note = [&](int i) {
        std::lock_guard lock(mutex);
        order.push_back(i);
    };
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> last_ran;
    gate.run(runtime, [&, released] {
        released.wait_for(10s);
        note(1);
    });
    auto holder = std::async(std::launch::async, [&] {
        auto turn = gate.hold();
        note(2);
        gate.run(runtime, [&] {
            note(3);
            last_ran.set_value();
        });
        std::this_thread::yield();  // a job that jumped the turn would note 3 before 4
        note(4);
    });
    release.set_value();
    holder.get();
    ASSERT_EQ(last_ran.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
    runtime->shutdown();
}

}  // namespace
}  // namespace larkspin::runtime
