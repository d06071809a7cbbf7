#include "app/state/worker_thread.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace larkspin::state
