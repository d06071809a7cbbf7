/*
 * Tests the job that fills missing pinyin readings for tracks, albums and artists in a profile
 * database. The fixture seeds rows whose reading is NULL and counts those still unfilled, so a
 * test can compare that count with the number a run returns. The steps are driven both singly and
 * as a whole run, blocking or spawned, under conditions such as a held write lock, a scan in
 * progress, a closed pool or a stop request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/db/pinyin_backfill.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/write_lock.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

class PinyinBackfill : public ::testing::Test {
protected:
    test::ProfileDb db;
    // Must stay declared after db: members initialise in declaration order, and this one inserts
    // through db.
    std::int64_t lib = db.library("L");

    // Rows as an older database holds them: no reading computed yet.
    void seed(int tracks) {
        auto conn = db.pool().acquire();
        ASSERT_TRUE((*conn)->exec("BEGIN"));
        for (int i = 0; i < tracks; ++i) {
            // Even numbers get a Chinese title and odd ones a Latin title, so seed(10) gives five
            // of each.
            const std::string title = i % 2 == 0 ? "晴天 " + std::to_string(i) : "Love " + std::to_string(i);
            ASSERT_TRUE((*conn)->execute(
                "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms,"
                " added_at) VALUES (?, ?, 'h', 1, 1, ?, 1, 1)",
                lib, "/t/" + std::to_string(i), title));
        }
        // Adds two artists and one album, which is where the "+ 3" in the expected counts comes
        // from. The COMMIT at the end closes the transaction begun above, so it has to run on the
        // same connection.
        ASSERT_TRUE((*conn)->exec("INSERT INTO artist (name, canonical_name) VALUES ('周杰伦', 'zhou'), ('ABBA', 'abba');"
                                  "INSERT INTO album (title, canonical_title) VALUES ('范特西', 'f');"
                                  "UPDATE track SET pinyin = NULL; COMMIT"));
    }
    std::int64_t nulls() {
        return *db.integer("SELECT (SELECT COUNT(*) FROM track WHERE pinyin IS NULL) +"
                           " (SELECT COUNT(*) FROM album WHERE pinyin IS NULL) +"
                           " (SELECT COUNT(*) FROM artist WHERE pinyin IS NULL)");
    }
};

TEST_F(PinyinBackfill, FillsEveryTableOnceAndTheSearchIndexFollows) {
    // Tracks over two whole batches and part of a third.
    ASSERT_EQ(pinyin_backfill::kBackfillBatch, 500);
    // 1234 is 500 + 500 + 234, so a loop that stopped after a full batch or skipped the short last
    // one would leave NULLs behind.
    seed(1234);
    ASSERT_EQ(nulls(), 1234 + 3);
    EXPECT_EQ(pinyin_backfill::run(db.pool(), {}), 1234u + 3u);
    EXPECT_EQ(nulls(), 0);
    // The reading holds the joined syllables, a space, then the initials; the digit in the title
    // adds nothing.
    EXPECT_EQ(db.text("SELECT pinyin FROM track WHERE title = '晴天 0'"), "qingtian qt");
    // A title without Chinese characters gets an empty string rather than NULL. That marks it as
    // done, which is why the second run below finds nothing.
    EXPECT_EQ(db.text("SELECT pinyin FROM track WHERE title = 'Love 1'"), "");
    EXPECT_EQ(db.text("SELECT pinyin FROM artist WHERE name = '周杰伦'"), "zhoujielun zjl");
    EXPECT_EQ(db.text("SELECT pinyin FROM album"), "fantexi ftx");
    // Half of the 1234 titles are Chinese, hence 617 matches. The rows were indexed before they
    // had a reading, so this holds only if the index follows the updates.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track_fts WHERE track_fts MATCH '\"qingtian\"'"), 617);
    // A complete database: nothing to do.
    EXPECT_EQ(pinyin_backfill::run(db.pool(), {}), 0u);
}

TEST_F(PinyinBackfill, WaitsWhileAScanRuns) {
    seed(10);
    std::atomic<int> looks{0};
    std::atomic<bool> written_during_scan{false};
    const auto scans_running = [&] {
        // fetch_add returns the old value, so the first two looks see 0 and 1 and report a scan,
        // and the third sees 2 and reports none.
        const bool running = looks.fetch_add(1) < 2;
        if (running && nulls() != 13) written_during_scan = true;
        return running;
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(pinyin_backfill::run(db.pool(), scans_running), 13u);
    // Two looks that found a scan mean at least two full pauses before the first write.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * pinyin_backfill::kScanPause);
    EXPECT_FALSE(written_during_scan);
}

TEST_F(PinyinBackfill, RetriesABusyBatchThenGivesUp) {
    seed(3);
    // Without SQLite's own waiting, so each attempt meets the lock at once.
    db::PoolOptions options{.file = db.dir() / "data.db", .busy_timeout = 0ms};
    options.after_connect = [](db::SqliteConnection& conn) { return db::prepare_common(conn); };
    auto pool = db::Pool::open(std::move(options));
    ASSERT_TRUE(pool);
    const std::vector<std::pair<std::int64_t, std::string>> batch{{1, "a"}, {2, "b"}};
    const auto& tracks = pinyin_backfill::tables()[0];

    // A separate connection outside the pool. BEGIN IMMEDIATE takes the write lock at once,
    // without needing a write first.
    auto holder = db::SqliteConnection::open(db.dir() / "data.db");
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto started = std::chrono::steady_clock::now();
    auto refused = pinyin_backfill::write_batch(**pool, tracks.update_sql, batch);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(db::is_busy_or_locked(refused.error()));
    // With a zero busy timeout SQLite returns immediately, so this time can only come from the
    // pauses between attempts in write_batch.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 350ms);

    // Released during the pauses: a later attempt goes through.
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        (void)(*holder)->exec("COMMIT");
    });
    auto written = pinyin_backfill::write_batch(**pool, tracks.update_sql, batch);
    // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable terminates the process.
    release.join();
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, 2u);
    EXPECT_EQ(db.text("SELECT pinyin FROM track WHERE id = 2"), "b");
}

TEST_F(PinyinBackfill, StopsWhenTheProfileCloses) {
    seed(3);
    db.pool().close();
    auto filled = pinyin_backfill::fill_table(db.pool(), pinyin_backfill::tables()[0], {});
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().kind, DatabaseError::Kind::PoolClosed);
    // fill_table reports the closed pool as an error, while run turns the same condition into a
    // count of zero.
    EXPECT_EQ(pinyin_backfill::run(db.pool(), {}), 0u);
}

TEST_F(PinyinBackfill, AStopRequestedByTheClosingProfileEndsTheRunAsAClosedProfile) {
    seed(10);
    auto& logs = test::LogCapture::instance();
    // The captured log is shared through one instance, so the test compares against the count
    // before the run instead of expecting exactly one.
    const auto stopped = logs.count("pinyin backfill stopped: profile closed table=track");
    std::stop_source closing;
    // The profile closes while the backfill waits for a scan to end.
    const auto scans_running = [&] {
        // Always answering true means the wait can end only through the stop token, never because
        // the scan finished.
        closing.request_stop();
        return true;
    };
    EXPECT_EQ(pinyin_backfill::run(db.pool(), scans_running, closing.get_token()), 0u);
    EXPECT_EQ(logs.count("pinyin backfill stopped: profile closed table=track"), stopped + 1) << logs.text();
    EXPECT_EQ(nulls(), 10 + 3);
}

TEST_F(PinyinBackfill, SpawnedRunFinishesOnItsOwn) {
    seed(20);
    // The task has to be kept in a variable: dropping it stops the work, as the next test shows.
    auto task = pinyin_backfill::spawn(db.shared_pool(), [] { return false; });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (nulls() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(nulls(), 0);
}

TEST_F(PinyinBackfill, DroppingTheTaskStopsItWhileItWaitsForScans) {
    seed(20);
    // Declared outside the block so that it outlives the task whose callback reads it by
    // reference.
    std::atomic<bool> scanning{true};
    const auto started = std::chrono::steady_clock::now();
    {
        auto task = pinyin_backfill::spawn(db.shared_pool(), [&] { return scanning.load(); });
        // Gives the task time to start and reach its wait, so that leaving the block interrupts a
        // pause already under way.
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(task.running());
    }
    // Joined at once rather than after the scan pause, and nothing was written.
    EXPECT_LT(std::chrono::steady_clock::now() - started, pinyin_backfill::kScanPause + 400ms);
    EXPECT_EQ(nulls(), 20 + 3);
}

}  // namespace
}  // namespace larkspin
