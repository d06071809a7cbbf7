// Counting thumbnails made again, against a real task registry whose
// "tasks:changed" events are recorded.
#include "app/tasks/thumbnail_regen_progress.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/task_events.hpp"

namespace larkspin::tasks::thumbnails {
namespace {

struct RegenFixture : test::TaskEventsApp {
    std::pair<std::uint64_t, std::uint64_t> progress() const {
        const auto listed = registry->snapshot();
        if (listed.size() != 1) return {~0ULL, ~0ULL};
        return {listed[0].current, listed[0].total};
    }
};

TEST(ThumbnailRegenProgress, ShowsEachCountOnTheTaskThrottled) {
    clock::ScopedTestClock clock(1'000'000);
    RegenFixture f;
    auto run = RegenProgress::start(f.registry->start(TaskKind::Thumbnails, 0));
    clock.advance(250);  // the start's own event is out of the way
    const std::size_t before = f.count();

    const auto walk = run;
    for (std::uint64_t made = 1; made <= 3; ++made) {
        regen_progress(walk);
        EXPECT_EQ(f.progress(), std::make_pair(made, std::uint64_t{0}));
        clock.advance(50);
    }
    // Three updates within 250 ms: only the first was sent, with the count 1.
    EXPECT_EQ(f.count(), before + 1);
    EXPECT_NE(f.last().find(R"("current":1,"total":0)"), std::string::npos) << f.last();

    clock.advance(250);
    regen_progress(walk);
    EXPECT_EQ(f.count(), before + 2);
    EXPECT_EQ(run.made(), 4u);
}

TEST(ThumbnailRegenProgress, CountRunsOnAcrossTheFoldersOfOneRun) {
    RegenFixture f;
    auto run = RegenProgress::start(f.registry->start(TaskKind::Thumbnails, 0));
    const auto first_folder = run;
    for (int i = 0; i < 2; ++i) regen_progress(first_folder);
    const auto second_folder = run;
    for (int i = 0; i < 3; ++i) regen_progress(second_folder);
    EXPECT_EQ(run.made(), 5u);
    EXPECT_EQ(f.progress(), std::make_pair(std::uint64_t{5}, std::uint64_t{0}));

    // A new run counts from 0 again.
    EXPECT_EQ(RegenProgress::start(std::nullopt).made(), 0u);
}

TEST(ThumbnailRegenProgress, WithoutATaskOrAfterItEndedOnlyCounts) {
    RegenFixture f;
    const auto no_task = RegenProgress::start(std::nullopt);
    regen_progress(no_task);
    regen_progress(no_task);
    EXPECT_EQ(no_task.made(), 2u);
    EXPECT_EQ(f.count(), 0u);

    auto handle = f.registry->start(TaskKind::Thumbnails, 0);
    handle.finish();  // the task left the list while the run still counts
    const auto ended = RegenProgress::start(std::move(handle));
    const std::size_t before = f.count();
    regen_progress(ended);
    EXPECT_EQ(ended.made(), 1u);
    EXPECT_EQ(f.count(), before);
    EXPECT_TRUE(f.registry->snapshot().empty());
}

TEST(ThumbnailRegenProgress, TheOneShotFormEndsTheTaskWithTheLastShare) {
    RegenFixture f;
    auto run = RegenProgress::start(f.registry->start(TaskKind::Thumbnails, 0));
    auto walk = run;
    regen_progress(std::move(walk));  // the run still holds its share
    ASSERT_EQ(f.registry->snapshot().size(), 1u);
    EXPECT_EQ(f.progress(), std::make_pair(std::uint64_t{1}, std::uint64_t{0}));

    regen_progress(std::move(run));  // the last share: the task ends with it
    EXPECT_TRUE(f.registry->snapshot().empty());
    EXPECT_EQ(f.last(), "[]");
}

}  // namespace
}  // namespace larkspin::tasks::thumbnails
