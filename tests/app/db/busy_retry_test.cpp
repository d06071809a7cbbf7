// Repeating a write SQLite refused as busy or locked: how often, how long between,
// and which errors end it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "app/db/busy_retry.hpp"
#include "app/scan/scan_wait.hpp"
#include "app/scan/folder.hpp"
#include "core/base/clock.hpp"

namespace larkspin::db_busy {
namespace {

// An error as the engine itself reports it. The kind matters as much as the code, since a pool
// time-out with code 5 is not repeated.
DatabaseError engine_error(int code) { return DatabaseError{"refused", code, DatabaseError::Kind::Engine}; }

// The wait grows by 200 ms with each failure. Five runs have four waits between them, 200 to 800,
// and the fifth failure is returned without a further wait. Code 261 counts as busy because its
// low byte is 5 (261 = 256 + 5).
TEST(BusyRetry, RepeatsOnlyBusyAndLockedFailuresFiveTimesAtMost) {
    struct Case {
        const char* name;
        std::vector<DatabaseError> failures;  // then success
        int runs;
        std::vector<long> waits_ms;
        bool ok;
    };
    const Case cases[] = {
        {"success at once", {}, 1, {}, true},
        {"busy once", {engine_error(5)}, 2, {200}, true},
        {"locked, then busy recovery", {engine_error(6), engine_error(261)}, 3, {200, 400}, true},
        {"busy in all five",
         {engine_error(5), engine_error(5), engine_error(5), engine_error(5), engine_error(5)},
         5,
         {200, 400, 600, 800},
         false},
        {"a constraint failure is not retried", {engine_error(19)}, 1, {}, false},
        {"a pool time-out is not an engine busy", {DatabaseError{"timed out", 5, DatabaseError::Kind::PoolTimedOut}},
         1, {}, false},
    };
    for (const auto& c : cases) {
        int runs = 0;
        std::vector<long> waits;
        const auto result = retry_busy(
            [&]() -> tl::expected<int, AppError> {
                // Run number n fails with failures[n], counted from 0; once the list is used up
                // the run succeeds.
                const auto at = static_cast<std::size_t>(runs++);
                if (at < c.failures.size()) return tl::unexpected(AppError(c.failures[at]));
                return 7;
            },
            [&](std::chrono::milliseconds d) { waits.push_back(static_cast<long>(d.count())); });
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(waits, c.waits_ms) << c.name;
        EXPECT_EQ(result.has_value(), c.ok) << c.name;
    }
}

TEST(LibraryScanWait, LooksAgainEvery500msWhileAFolderScanRunsUnlessCancelled) {
    std::vector<std::chrono::milliseconds> pauses;
    // A scan counts as running for as long as this object exists.
    std::optional<scan::folder::ScanInFlight> running;
    std::size_t end_after = 0;  // pauses after which the scan ends; 0: never
    // Takes the place of real sleeping while in scope and ends the scan from inside a pause.
    const clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) {
        pauses.push_back(d);
        if (pauses.size() == end_after) running.reset();
    });

    int asked = 0;
    scan::wait_for_library_scans([&] { return ++asked > 0; });
    EXPECT_EQ(asked, 0);  // no scan: not even asked
    EXPECT_TRUE(pauses.empty());

    running.emplace();
    // The first question gives 1 and leads to a pause, the second gives 2 and cancels, while the
    // scan is still running.
    scan::wait_for_library_scans([&] { return ++asked >= 2; });
    EXPECT_EQ(asked, 2);  // asked before each pause
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)}));

    // end_after is compared with the size of this list, so it has to start from empty.
    pauses.clear();
    end_after = 3;
    scan::wait_for_library_scans();
    EXPECT_EQ(scan::folder::scans_in_progress(), 0u);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace larkspin::db_busy
