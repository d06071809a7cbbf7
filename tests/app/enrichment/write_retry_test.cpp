// The engine's write scheme on a real profile database: the busy retry against
// another sqlite3 holding the write lock, the scan hold of the background pass,
// and the refusal to write once another profile is active.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "app/enrichment/engine_flags.hpp"
#include "app/enrichment/write_retry.hpp"
#include "app/scan/folder.hpp"
#include "core/db/busy_budget.hpp"
#include "core/db/single_value.hpp"
#include "core/enrichment/match_store.hpp"
#include "engine_profile.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin::enrichment::engine {
namespace {

using namespace std::chrono_literals;

class WriteRetryTest : public larkspin::test::EngineProfileTest {
protected:
    void SetUp() override {
        larkspin::test::EngineProfileTest::SetUp();
        if (HasFatalFailure()) return;
        put("INSERT INTO album (id, title, canonical_title, pinyin) VALUES (1, 'A', 'a', '')");
    }

    // A write of one no-match decision.
    tl::expected<void, AppError> write(const EngineContext& context) {
        return profile_write(context, [](db::SqliteConnection& conn) {
            return enrichment_store::mark_album_no_match(conn, 1, 42);
        });
    }

    std::mutex pauses_mutex;
    std::vector<std::chrono::milliseconds> pauses;
    // Called after each pause with the number of pauses so far.
    std::function<void(std::size_t)> on_pause;
    clock::ScopedTestSleep sleep{[this](std::chrono::milliseconds d) {
        std::size_t looks = 0;
        {
            std::lock_guard lock(pauses_mutex);
            pauses.push_back(d);
            looks = pauses.size();
        }
        if (on_pause) on_pause(looks);
    }};
};

TEST_F(WriteRetryTest, AnotherWriterHoldingTheLockGivesSixTriesThenTheDatabaseError) {
    // Every attempt meets the held lock; SQLite need not wait five seconds per
    // attempt to show that.
    const db::ScopedBusyBudget busy_budget(50ms);
    const auto out = tmp.path() / "holder.out";
    const auto held = tmp.path() / "held";
    // BEGIN IMMEDIATE takes the write lock and the shell command keeps sqlite3
    // (the process itself, so the kill below frees the lock) holding it.
    larkspin::test::Program holder({{"sqlite3", state->paths().profile_db_path(profile_id).string(), "BEGIN IMMEDIATE;",
                                     ".shell touch '" + held.string() + "'", ".shell sleep 120"},
                                    larkspin::test::program_env(tmp.path()), out, tmp.path() / "holder.err"});
    ASSERT_TRUE(larkspin::test::wait_until([&] { return std::filesystem::exists(held); }));
    const auto result = write(EngineContext::for_command(app, profile_id));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "database error: database is locked");
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{50ms, 100ms, 200ms, 400ms, 800ms}));
    holder.stop(SIGKILL);
    ASSERT_TRUE(write(EngineContext::for_command(app, profile_id)));
}

TEST_F(WriteRetryTest, TheBusyScheduleAndWhatIsNotRetried) {
    const DatabaseError busy{"database is locked", 5, DatabaseError::Kind::Engine};
    int runs = 0;
    auto answer = write_retry::retry_on_busy([&]() -> tl::expected<int, DatabaseError> {
        if (++runs < 3) return tl::unexpected(busy);
        return 7;
    });
    EXPECT_EQ(answer.value_or(0), 7);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{50ms, 100ms}));
    runs = 0;
    auto other = write_retry::retry_on_busy([&]() -> tl::expected<int, AppError> {
        ++runs;
        return tl::unexpected(AppError(DatabaseError{"constraint failed", 19, DatabaseError::Kind::Engine}));
    });
    EXPECT_FALSE(other);
    EXPECT_EQ(runs, 1);
}

TEST_F(WriteRetryTest, AnOperationThatFailsIsRolledBackAndOneThatSucceedsIsCommitted) {
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    const auto context = EngineContext::for_command(app, profile_id);
    int runs = 0;
    using Answer = tl::expected<int, DatabaseError>;
    auto failed = with_write_retry(context, **pool, [&](db::SqliteConnection& conn) -> Answer {
        ++runs;
        if (auto r = enrichment_store::mark_album_no_match(conn, 1, 42); !r) return tl::unexpected(r.error());
        return tl::unexpected(DatabaseError{"constraint failed", 19, DatabaseError::Kind::Engine});
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "database error: constraint failed");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(pauses.empty());
    auto counted = [&] {
        auto text = db::optional_text(**pool, "SELECT COUNT(*) FROM musicbrainz_album");
        return text && *text ? **text : std::string("?");
    };
    EXPECT_EQ(counted(), "0");
    auto kept = with_write_retry(context, **pool, [&](db::SqliteConnection& conn) -> Answer {
        if (auto r = enrichment_store::mark_album_no_match(conn, 1, 42); !r) return tl::unexpected(r.error());
        return 7;
    });
    EXPECT_EQ(kept.value_or(0), 7);
    EXPECT_EQ(counted(), "1");
}

TEST_F(WriteRetryTest, TheWriteOnAHeldPoolRetriesBusyButWaitsForNoScan) {
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    std::optional<scan::folder::ScanInFlight> scan(std::in_place);
    const DatabaseError busy{"database is locked", 5, DatabaseError::Kind::Engine};
    int runs = 0;
    using Answer = tl::expected<int, DatabaseError>;
    auto written = write_retry::write_on_pool(**pool, [&](db::SqliteConnection& conn) -> Answer {
        if (++runs < 2) return tl::unexpected(busy);
        if (auto r = enrichment_store::mark_album_no_match(conn, 1, 42); !r) return tl::unexpected(r.error());
        return 7;
    });
    scan.reset();
    EXPECT_EQ(written.value_or(0), 7);
    EXPECT_EQ(runs, 2);
    // One busy pause and no look at the running scan.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{50ms}));
    auto text = db::optional_text(**pool, "SELECT status FROM musicbrainz_album WHERE album_id = 1");
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, "no_match");
}

TEST_F(WriteRetryTest, PassWritesWaitForAFolderScanCommandsDoNot) {
    std::optional<scan::folder::ScanInFlight> scan(std::in_place);
    std::once_flag scan_ended;
    const auto end_scan = [&] { std::call_once(scan_ended, [&] { scan.reset(); }); };
    ASSERT_TRUE(write(EngineContext::for_command(app, profile_id)));  // at once, the scan still running
    EXPECT_TRUE(pauses.empty());

    // The pass looks at the scan count every 250 ms; the scan ends in its third pause.
    on_pause = [&](std::size_t looks) {
        if (looks == 3) end_scan();
    };
    auto pass = std::async(std::launch::async, [&] { return write(EngineContext::for_pass(app, profile_id)); });
    const bool done = pass.wait_for(5s) == std::future_status::ready;
    if (!done) end_scan();
    ASSERT_TRUE(done) << "the pass write did not look again at the scan count";
    EXPECT_TRUE(pass.get());
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{250ms, 250ms, 250ms}));
    on_pause = nullptr;

    // A stopped pass is let through at once, so it meets its stop in its loop.
    scan.emplace();
    engine_flags().user_stop = true;
    auto stopped = std::async(std::launch::async, [&] { return write(EngineContext::for_pass(app, profile_id)); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
    engine_flags().user_stop = false;

    // So is a pass that a profile switch ends.
    engine_flags().abort = true;
    auto aborted = std::async(std::launch::async, [&] { return write(EngineContext::for_pass(app, profile_id)); });
    EXPECT_EQ(aborted.wait_for(10s), std::future_status::ready);
    engine_flags().abort = false;
    scan.reset();
}

TEST_F(WriteRetryTest, AnotherActiveProfileRefusesTheWrite) {
    const auto result = write(EngineContext::for_command(app, profile_id + 1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "active profile changed (expected id=" + std::to_string(profile_id + 1) +
                                              ", active id=Some(" + std::to_string(profile_id) + "))");
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(write(EngineContext::for_command(framework::AppHandle{}, profile_id)).error().to_string(),
              "no profile is currently active");
}

}  // namespace
}  // namespace larkspin::enrichment::engine
