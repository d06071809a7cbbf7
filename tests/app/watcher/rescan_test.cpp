// One rescan's outcome: the completion record, the "library:rescanned" event
// and which follow-ups start, for each kind of scan result.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/watcher/rescan.hpp"
#include "support/log_capture.hpp"

namespace larkspin::watcher {
namespace {

// What the rescan's callbacks did. An event is kept as its name, a space and its payload, so one
// string comparison covers both.
struct Seen {
    std::vector<std::string> events;
    int analysis = 0;
    int enrichment = 0;
};

// The callbacks hold seen by reference, so it must outlive the returned function. The scan result
// is copied in and returned for whichever folder is asked for.
RescanFolder rescan_over(tl::expected<RescanCounts, AppError> result, Seen& seen) {
    return make_rescan(RescanServices{
        [result](std::int64_t) { return result; },
        [&seen](std::string_view name, std::string payload) { seen.events.push_back(std::string(name) + " " + payload); },
        [&seen] { ++seen.analysis; },
        [&seen] { ++seen.enrichment; },
    });
}

TEST(Rescan, EventAndFollowUpsFollowTheScanResult) {
    struct Case {
        const char* what;
        RescanCounts counts;
        bool changed;
        int analysis;
        int enrichment;
    };
    // Analysis starts only when files were added, enrichment after a finished scan even if nothing
    // changed. Cancelling holds back both, yet the event still goes out and reports the two files
    // already added as a change.
    const std::vector<Case> cases = {
        {"nothing changed", {}, false, 0, 1},
        {"files added", {.added = 2}, true, 1, 1},
        {"only updated", {.updated = 1}, true, 0, 1},
        {"only removed", {.removed = 1}, true, 0, 1},
        {"only moved", {.moved = 3}, true, 0, 1},
        {"cancelled after adding", {.added = 2, .cancelled = true}, true, 0, 0},
    };
    for (const auto& c : cases) {
        Seen seen;
        // The arguments are the folder id and then the library id, while the payload names the
        // library first: (5, 9) gives library_id 9 and folder_id 5.
        rescan_over(c.counts, seen)(5, 9);
        ASSERT_EQ(seen.events.size(), 1U) << c.what;
        EXPECT_EQ(seen.events[0], std::string("library:rescanned {\"library_id\":9,\"folder_id\":5,\"changed\":") +
                                      (c.changed ? "true" : "false") + "}")
            << c.what;
        EXPECT_EQ(seen.analysis, c.analysis) << c.what;
        EXPECT_EQ(seen.enrichment, c.enrichment) << c.what;
    }
}

TEST(Rescan, CompletionIsLoggedWithTheCounts) {
    auto& logs = test::LogCapture::instance();
    Seen seen;
    // Four different counts, so that swapped fields would show. The text looked for ends at
    // removed=3 and leaves moved unchecked.
    rescan_over(RescanCounts{.added = 1, .updated = 2, .removed = 3, .moved = 4}, seen)(501, 77);
    EXPECT_EQ(logs.count("larkspin_lib::watcher: watcher rescan complete folder_id=501 library_id=77 added=1 updated=2 "
                         "removed=3"),
              1U);
}

TEST(Rescan, FailuresAreLoggedAndNothingFollows) {
    auto& logs = test::LogCapture::instance();
    struct Case {
        AppError error;
        std::string logged;
    };
    // A missing profile is worded as a skipped scan, other errors as a failed one.
    const std::vector<Case> cases = {
        {AppError(AppError::NoActiveProfile{}),
         "watcher: no active profile, skipping scan folder_id=601 err=\"no profile is currently active\""},
        {AppError::other("the library folder /m cannot be read: gone"),
         "watcher rescan failed folder_id=601 err=\"the library folder /m cannot be read: gone\""},
    };
    for (const auto& c : cases) {
        Seen seen;
        // The log capture is shared by the tests in the process, so only the increase is checked.
        const auto before = logs.count(c.logged);
        rescan_over(tl::unexpected(c.error), seen)(601, 1);
        EXPECT_EQ(logs.count(c.logged), before + 1) << c.logged;
        EXPECT_TRUE(seen.events.empty());
        EXPECT_EQ(seen.analysis + seen.enrichment, 0);
    }
}

}  // namespace
}  // namespace larkspin::watcher
