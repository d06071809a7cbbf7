/*
 * Drives a task registry through an app fixture that records the task lists it sends out, and
 * compares these and the snapshots with what the handles did. start puts a task on the list and
 * returns the handle that owns it; updates go through the handle, and finish or the handle's
 * destruction takes the task off again. cancel works from the id: it marks the task and runs its
 * hook, but leaves the ending to the owner. Starts, ends and cancels are sent at once, while
 * progress and detail pass a 250 ms throttle.
 */
#include "app/tasks/registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/program_stop.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/in_child.hpp"
#include "support/task_events.hpp"

namespace larkspin {
namespace {

using Fixture = test::TaskEventsApp;

TEST(TaskKind, NamesAsTheInterfaceSeesThem) {
    const std::pair<TaskKind, std::string_view> names[] = {
        {TaskKind::LibraryScan, "library_scan"},       {TaskKind::Analysis, "analysis"},
        {TaskKind::LyricsPrefetch, "lyrics_prefetch"}, {TaskKind::CatalogueMirror, "catalogue_mirror"},
        {TaskKind::Reconcile, "reconcile"},             {TaskKind::Upload, "upload"},
        {TaskKind::Backup, "backup"},                   {TaskKind::Thumbnails, "thumbnails"},
        {TaskKind::DropImport, "drop_import"},          {TaskKind::Spectrogram, "spectrogram"},
        {TaskKind::CacheMove, "cache_move"},            {TaskKind::Enrichment, "enrichment"},
        {TaskKind::ReleaseRadar, "release_radar"},      {TaskKind::TagWorkshop, "tag_workshop"},
        {TaskKind::PodcastRefresh, "podcast_refresh"},  {TaskKind::PodcastDownload, "podcast_download"},
    };
    // The position in the table has to equal the enumerator's value, so inserting or reordering a
    // kind shows up here.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto [kind, name] = names[i];
        EXPECT_EQ(static_cast<std::size_t>(kind), i);
        EXPECT_EQ(task_kind_name(kind), name);
        EXPECT_EQ(wire::to_json(kind), "\"" + std::string(name) + "\"");
    }
}

TEST(TaskRegistry, StartAndEndEmitTheWholeListAtOnce) {
    clock::ScopedTestClock clock(10'000);
    Fixture f;
    {
        auto scan = f.registry->start(TaskKind::LibraryScan, 5);
        EXPECT_EQ(scan.id(), 1u);
        EXPECT_EQ(f.last(),
                  R"([{"id":1,"kind":"library_scan","detail":null,"current":0,"total":5,"cancellable":true,)"
                  R"("cancelling":false}])");
        auto backup = f.registry->start(TaskKind::Backup, 0);  // same instant: still sent
        EXPECT_EQ(backup.id(), 2u);
        EXPECT_EQ(f.count(), 2u);
        const auto listed = wire::from_json<std::vector<TaskEntry>>(f.last());
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 2u);
        // The fields after the kind are detail, current, total, cancellable and cancelling, in the
        // order of the JSON text above.
        EXPECT_EQ((*listed)[1], (TaskEntry{2, TaskKind::Backup, std::nullopt, 0, 0, true, false}));
    }
    // Each end emitted; the last list is empty.
    EXPECT_EQ(f.count(), 4u);
    // backup is destroyed before scan, in reverse order of declaration, so the third event still
    // lists the scan and the fourth lists nothing.
    EXPECT_EQ(f.last(), "[]");
    EXPECT_TRUE(f.registry->snapshot().empty());
    // Ids are never reused.
    EXPECT_EQ(f.registry->start(TaskKind::Upload, 1).id(), 3u);
}

TEST(TaskRegistry, ListsInStartOrderWhateverTheKind) {
    Fixture f;
    auto a = f.registry->start(TaskKind::PodcastDownload, 1);
    auto b = f.registry->start(TaskKind::LibraryScan, 1);
    auto c = f.registry->start(TaskKind::Analysis, 1);
    // Taking id 2 out of the middle must neither reorder the rest nor free its number: d gets id 4
    // and comes last.
    b.finish();
    auto d = f.registry->start(TaskKind::Backup, 1);
    std::vector<std::uint64_t> ids;
    for (const auto& e : f.registry->snapshot()) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 3, 4}));
}

// Each step: advance the clock, apply an update, and whether it was sent.
TEST(TaskRegistry, ProgressAndDetailAreThrottledButCompletionIsNot) {
    clock::ScopedTestClock clock(50'000);
    Fixture f;
    auto task = f.registry->start(TaskKind::Analysis, 10);  // emitted at t = 0
    struct Step {
        std::int64_t advance_ms;
        std::function<void()> update;
        bool sent;
        const char* what;
    };
    // The steps share one clock and one task, so their order matters. Waits of 100, 149 and 1 ms
    // add up to 250 and open the window in the third step. The completion 10 ms later is sent
    // regardless, and the 300 ms before the cleared detail exceed the window by themselves.
    const Step steps[] = {
        {100, [&] { task.set_progress(1, 10); }, false, "100 ms after the start"},
        {149, [&] { task.set_progress(2, 10); }, false, "249 ms after the last emission"},
        {1, [&] { task.set_progress(3, 10); }, true, "250 ms after the last emission"},
        {10, [&] { task.set_progress(10, 10); }, true, "complete: at once"},
        {10, [&] { task.set_progress(0, 0); }, false, "a total of 0 is never complete"},
        {10, [&] { task.set_detail("track.flac"); }, false, "detail inside the window"},
        {300, [&] { task.set_detail(std::nullopt); }, true, "detail after the window"},
        {0, [&] { task.set_progress(12, 10); }, true, "past the total counts as complete"},
    };
    for (const auto& s : steps) {
        const auto before = f.count();
        clock.advance(s.advance_ms);
        s.update();
        EXPECT_EQ(f.count() - before, s.sent ? 1u : 0u) << s.what;
    }
    // A dropped update is not re-sent later; the next emission carries the state.
    const auto entries = f.registry->snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].current, 12u);
    EXPECT_EQ(entries[0].total, 10u);
}

TEST(TaskRegistry, DetailIsNullUntilSetAndEmptyTextKeepsIt) {
    Fixture f;
    // set_detail_text takes an optional handle, so a caller without a task needs no check of its
    // own. Empty text leaves the old detail standing; clearing it takes set_detail with nullopt.
    std::optional<TaskHandle> task = f.registry->start(TaskKind::LyricsPrefetch, 3);
    EXPECT_EQ(f.registry->snapshot()[0].detail, std::nullopt);
    TaskHandle::set_detail_text(task, "Artist - Title");
    TaskHandle::set_detail_text(task, "");
    EXPECT_EQ(f.registry->snapshot()[0].detail, "Artist - Title");
    std::optional<TaskHandle> none;
    TaskHandle::set_detail_text(none, "ignored");  // no handle: nothing happens
    task->set_detail(std::nullopt);
    EXPECT_EQ(f.registry->snapshot()[0].detail, std::nullopt);
}

TEST(TaskRegistry, CancelIsTakenOnceAndRunsTheHookOnce) {
    Fixture f;
    int hook_calls = 0;
    auto task = f.registry->start(TaskKind::LibraryScan, 100, [&] { ++hook_calls; });
    EXPECT_FALSE(f.registry->cancel(99));
    EXPECT_FALSE(task.is_cancelled());

    const auto before = f.count();
    EXPECT_TRUE(f.registry->cancel(task.id()));
    EXPECT_EQ(f.count(), before + 1);  // emitted at once
    EXPECT_TRUE(task.is_cancelled());
    EXPECT_TRUE(f.registry->snapshot()[0].cancelling);
    EXPECT_FALSE(f.registry->cancel(task.id()));  // already cancelling: nothing emitted
    EXPECT_EQ(f.count(), before + 1);
    EXPECT_EQ(hook_calls, 1);

    // Reaching the total does not end the task; dropping the handle does.
    task.set_progress(100, 100);
    EXPECT_EQ(f.registry->snapshot().size(), 1u);
    // Copied now, because cancel has to be tried with this id after the handle has given up its
    // task.
    const auto id = task.id();
    task.finish();
    EXPECT_FALSE(task.is_cancelled());  // gone
    EXPECT_FALSE(f.registry->cancel(id));
    EXPECT_EQ(hook_calls, 1);
}

TEST(TaskRegistry, ASharedFlagCancelActionRaisesTheFlagAndNeverLowersIt) {
    Fixture f;
    auto flag = tasks::new_cancel_flag();
    const auto other = tasks::new_cancel_flag();
    auto task = f.registry->start(TaskKind::Backup, 0, tasks::raise_cancel_flag(flag));
    EXPECT_FALSE(flag->load());
    EXPECT_TRUE(f.registry->cancel(task.id()));
    EXPECT_TRUE(flag->load());
    // Each new flag is its own: raising one leaves another down.
    EXPECT_FALSE(other->load());
    // Called again (a stray second call) it leaves the flag raised.
    tasks::raise_cancel_flag(flag)();
    EXPECT_TRUE(flag->load());
}

// The program's stop cancels every task that runs, its hook included, and every
// task that starts after it, so none holds up the exit.
TEST(TaskRegistry, TheProgramsStopCancelsEveryTaskNowAndLater) {
    // The stop request holds for the whole process, so it is made in a child to keep it from
    // cancelling the tasks of other tests.
    test::in_child([](const std::filesystem::path&) {
        Fixture f;
        int hooks = 0;
        auto scan = f.registry->start(TaskKind::LibraryScan, 0);
        auto prefetch = f.registry->start(TaskKind::LyricsPrefetch, 0, [&] { ++hooks; });
        EXPECT_FALSE(scan.is_cancelled());
        base::request_program_stop();
        EXPECT_TRUE(scan.is_cancelled());
        EXPECT_TRUE(prefetch.is_cancelled());
        EXPECT_EQ(hooks, 1);
        // start itself cancels the late task before returning, hook included, which takes hooks
        // from 1 to 2.
        auto late = f.registry->start(TaskKind::Analysis, 0, [&] { ++hooks; });
        EXPECT_TRUE(late.is_cancelled());
        EXPECT_EQ(hooks, 2);
        for (const auto& entry : f.registry->snapshot()) EXPECT_TRUE(entry.cancelling);
    });
}

TEST(TaskRegistry, UpdatesToAnEndedTaskDoNothing) {
    Fixture f;
    auto task = f.registry->start(TaskKind::Upload, 2);
    auto moved = std::move(task);  // the moved-from handle no longer owns the task
    // Using the emptied handle is allowed and does nothing; the task stays listed until its new
    // owner finishes it.
    task.set_progress(1, 2);
    EXPECT_EQ(f.registry->snapshot().size(), 1u);
    moved.finish();
    const auto before = f.count();
    moved.set_progress(1, 2);
    moved.set_detail("x");
    EXPECT_EQ(f.count(), before);
}

// The hook runs entirely before the task's end or not at all, never after it.
TEST(TaskRegistry, CancelRacingWithTheEndNeverRunsTheHookAfterIt) {
    Fixture f;
    for (int round = 0; round < 200; ++round) {
        // Both flags are declared before the task, and the thread is joined within the round, so
        // the hook cannot read a flag that is out of scope.
        std::atomic<bool> ended{false};
        std::atomic<bool> hook_after_end{false};
        auto task = f.registry->start(TaskKind::Reconcile, 1, [&] {
            // A hook that runs after the store to ended is caught here. One that slips in between
            // finish returning and that store is not, so a single round could miss a late hook;
            // repeating gives it more chances to show.
            if (ended.load()) hook_after_end = true;
        });
        // Read before the thread starts, so that the canceller works with a plain number and does
        // not touch the handle while finish changes it.
        const auto id = task.id();
        std::thread canceller([&] { f.registry->cancel(id); });
        task.finish();
        ended = true;
        canceller.join();
        ASSERT_FALSE(hook_after_end) << "round " << round;
    }
}

TEST(TaskRegistry, ConcurrentStartsGetDistinctIds) {
    Fixture f;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::uint64_t> ids;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto task = f.registry->start(TaskKind::Thumbnails, 0);
                // The lock covers only the shared vector; starts and ends run against each other
                // without it. Being declared after task, it is released before the task ends.
                std::lock_guard lock(mutex);
                ids.push_back(task.id());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.front(), 1u);
    // 4 threads with 50 starts each make 200 ids; being distinct and running from 1 to 200, they
    // leave no gap.
    EXPECT_EQ(ids.back(), 200u);
    EXPECT_EQ(f.last(), "[]");
}

TEST(Tasks, StartIfManagedNeedsARegisteredRegistry) {
    Fixture f;
    // The hook holds a second reference to witness, so a use count back at 1 proves that the
    // refused start destroyed the hook instead of keeping it.
    auto witness = std::make_shared<int>(0);
    auto none = tasks::start_if_managed(*f.app, TaskKind::Backup, 1, [w = witness] {});
    EXPECT_FALSE(none);
    EXPECT_EQ(witness.use_count(), 1);  // the hook was dropped

    // From here the app's state holds the registry, and the same call that was refused above
    // yields a handle.
    f.app->state->manage(f.registry);
    auto some = tasks::start_if_managed(*f.app, TaskKind::Backup, 1, [w = witness] {});
    ASSERT_TRUE(some);
    EXPECT_EQ(f.registry->snapshot().at(0).kind, TaskKind::Backup);
}

}  // namespace
}  // namespace larkspin
