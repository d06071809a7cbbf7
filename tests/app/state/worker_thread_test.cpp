#include "app/state/worker_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "support/wait.hpp"

#include "support/refused_threads.hpp"

namespace larkspin::state {
namespace {

TEST(WorkerThreadDeathTest, RefusedThreadEndsTheProcessNamingTheWorker) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            test::refuse_new_threads();
            WorkerThread worker("mpd-worker");
        },
        "^spawn mpd-worker thread: ");
}

// The worker's end does not wait for a command that hangs (a stand-in that
// blocks until the test lets it on): it comes back at once, and the thread still
// runs what was queued after it and then ends by itself.
TEST(WorkerThread, GoingDoesNotWaitForAHangingCommandAndTheQueueStillRuns) {
    using namespace std::chrono_literals;
    auto gate = std::make_shared<std::promise<void>>();
    auto entered = std::make_shared<std::promise<void>>();
    auto later_ran = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<WorkerThread>("mpd-worker");
    ASSERT_TRUE(worker->post([opened = gate->get_future().share(), entered] {
        entered->set_value();
        opened.wait();
    }));
    ASSERT_TRUE(worker->post([later_ran] { *later_ran = true; }));
    ASSERT_EQ(entered->get_future().wait_for(10s), std::future_status::ready);

    auto gone = std::async(std::launch::async, [&] { worker.reset(); });
    const bool went = gone.wait_for(5s) == std::future_status::ready;
    const bool ran_before_release = *later_ran;
    gate->set_value();  // whatever happened, nothing stays blocked
    gone.wait();
    EXPECT_TRUE(went) << "the worker's end waited for the hanging command";
    EXPECT_FALSE(ran_before_release);
    EXPECT_TRUE(test::wait_until([&] { return later_ran.use_count() == 1; }, 10s)) << "the thread did not end";
    EXPECT_TRUE(*later_ran) << "a command queued before the end was dropped";
}

}  // namespace
}  // namespace larkspin::state
