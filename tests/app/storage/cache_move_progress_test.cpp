/*
 * Checks that the copy counter counts each call while the figure shown in the task registry stops
 * one short of the total.
 */
#include "app/storage/cache_move_progress.hpp"

#include <gtest/gtest.h>

#include "app/commands/harness.hpp"
#include "app/tasks/registry.hpp"

namespace larkspin::cache_move {
namespace {

TEST(CacheMoveProgress, TheReportStaysBelowTheTotal) {
    test::CommandHarness h;
    auto registry = TaskRegistry::create(h.app);
    h.app->state->manage(registry);
    auto task = tasks::start_if_managed(*h.app, TaskKind::CacheMove, 5);
    ASSERT_TRUE(task);
    CopyProgress progress;
    progress.task = &*task;
    progress.total = 5;
    // Seven calls against a total of 5: the counter reaches 7, the report stays at 5 - 1 = 4.
    for (int i = 0; i < 7; ++i) copy_progress(progress);
    EXPECT_EQ(progress.copied.load(), 7U);
    auto entries = registry->snapshot();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].current, 4U);
    EXPECT_EQ(entries[0].total, 5U);

    // With a total of 0 there is no "one below", so the report must be 0 and not wrap around.
    progress.total = 0;
    copy_progress(progress);
    entries = registry->snapshot();
    EXPECT_EQ(entries[0].current, 0U);
    EXPECT_EQ(entries[0].total, 0U);

    // Without a task nothing is reported, but the call still counts.
    CopyProgress without_task;
    copy_progress(without_task);
    EXPECT_EQ(without_task.copied.load(), 1U);
}

}  // namespace
}  // namespace larkspin::cache_move
