// What the folder scan keeps of a finished walk, and how a walk task that died
// reads.
#include "app/scan/walk_finish.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/preferences/offline.hpp"
#include "app/tasks/registry.hpp"

namespace larkspin::scan {
namespace {

WalkOutcome::Listed one_file_listing() {
    WalkOutcome::Listed listed;
    listed.audio_files = {"/music/a.flac"};
    return listed;
}

// Offline mode is process-wide: every case sets it and the test leaves it off.
struct OfflineReset {
    // A failed ASSERT returns from the test early; the destructor still runs then, so offline mode
    // does not leak into later tests.
    ~OfflineReset() { offline::set_offline(false); }
};

TEST(WalkFinish, AListingIsDroppedWhenNothingMayComeOfIt) {
    struct Case {
        const char* what;
        bool present;
        bool cancelled;
        // Empty stands for a local folder; a number is the state of a network source. The rows
        // keep a listing for state 1 and drop it for 2 and 3. State 0 appears only with offline
        // mode on, which drops it, while a local folder is kept offline.
        std::optional<std::uint8_t> source;
        bool offline;
        bool kept;
    };
    const Case cases[] = {
        {"a local folder, nothing wrong", true, false, std::nullopt, false, true},
        {"no listing", false, false, std::nullopt, false, false},
        {"the scan was cancelled", true, true, std::nullopt, false, false},
        {"a local folder while offline", true, false, std::nullopt, true, true},
        {"a reachable source", true, false, 1, false, true},
        {"an unreachable source", true, false, 2, false, false},
        {"a source in the last state", true, false, 3, false, false},
        {"a reachable source while offline, not cancelled", true, false, 0, true, false},
    };
    OfflineReset reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry for each row keeps one row's cancelled task away from the next.
        auto registry = TaskRegistry::create({});
        TaskHandle task = registry->start(TaskKind::LibraryScan, 0);
        if (c.cancelled) { ASSERT_TRUE(registry->cancel(task.id())); }
        offline::set_offline(c.offline);
        std::optional<WalkOutcome::Listed> output;
        if (c.present) output = one_file_listing();
        // The listing is moved in, so the check below compares with a freshly built one.
        const auto kept = keep_unless_cancelled(std::move(output), &task, c.source);
        ASSERT_EQ(kept.has_value(), c.kept);
        if (kept) { EXPECT_EQ(kept->audio_files, one_file_listing().audio_files); }
    }
    // Without a task only the source decides.
    EXPECT_TRUE(keep_unless_cancelled(one_file_listing(), nullptr, std::nullopt));
}

TEST(WalkFinish, AWalkTaskThatDiedIsAnErrorAndAnOutcomePassesThrough) {
    // The unexpected string stands for a task that ended without an outcome; its text is kept
    // behind a fixed prefix.
    const auto died = walk_task_error(tl::unexpected(std::string("worker panicked")));
    ASSERT_FALSE(died);
    EXPECT_EQ(died.error().to_string(), "walk task failed: worker panicked");

    // A walk that failed by itself is still an outcome, so it comes back as a value with its
    // message unchanged, not as an error.
    WalkOutcome failed{WalkOutcome::Failed{"permission denied"}};
    const auto passed = walk_task_error(failed);
    ASSERT_TRUE(passed);
    ASSERT_TRUE(std::holds_alternative<WalkOutcome::Failed>(passed->result));
    EXPECT_EQ(std::get<WalkOutcome::Failed>(passed->result).message, "permission denied");
}

}  // namespace
}  // namespace larkspin::scan
