#include "app/scan/batches.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/db/checkpoint_interval.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin::scan {
namespace {

class WriteBatchesTest : public ::testing::Test {
protected:
    test::ProfileDb db;
    std::int64_t library = db.library("Music");

    std::int64_t stored_track(const std::string& path, const std::string& hash) {
        test::TrackSpec spec;
        spec.library_id = library;
        spec.file_path = path;
        const auto id = db.track(spec);
        db.exec("UPDATE track SET file_hash = ? WHERE id = ?", hash, id);
        return id;
    }

    static void write_file(WriteBatches& batches, std::int64_t library, int n) {
        auto done = batches.connection().execute(
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms,"
            " added_at) VALUES (?, ?, 'h', 1, 1, 't', 1, 0)",
            library, "/scan/" + std::to_string(n) + ".flac");
        ASSERT_TRUE(done) << done.error().message;
    }
};

TEST_F(WriteBatchesTest, CommitsEveryTwoHundredFilesAndOnceAtTheEnd) {
    const auto kept = stored_track("/m/kept.flac", "hk");
    WriteBatches batches(db.pool());
    batches.pending_rows()["/m/kept.flac"] = StoredRow{"hk", kept, 1, 0, std::nullopt};
    ASSERT_TRUE(batches.begin_batch());
    const auto before = profile_db::commit_counter();
    for (int i = 0; i < 450; ++i) {
        write_file(batches, library, i);
        ASSERT_TRUE(batches.after_file_written());
    }
    EXPECT_EQ(profile_db::commit_counter() - before, 2u);  // after files 200 and 400
    ASSERT_TRUE(batches.finish_batches());
    EXPECT_EQ(profile_db::commit_counter() - before, 3u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE file_path LIKE '/scan/%'"), 450);
    EXPECT_EQ(batches.stepped_aside(), 0u);
    EXPECT_EQ(batches.pending_rows().size(), 1u);
    EXPECT_TRUE(batches.changed_elsewhere().empty());
}

// While it scans, the connection folds the log seldom, keeps the log's file at
// its size and a small page cache; it goes back to the pool with the settings it
// came with.
TEST_F(WriteBatchesTest, TheScansConnectionFoldsTheLogSeldomAndGoesBackToThePoolAsItCame) {
    const auto [usual, usual_limit, usual_cache] = [&] {
        auto conn = db.pool().acquire();
        EXPECT_TRUE(conn);
        return std::tuple{*db::checkpoint_interval(**conn), *db::journal_size_limit(**conn),
                          *db::page_cache_size(**conn)};
    }();
    ASSERT_LT(usual, kScanCheckpointPages);
    ASSERT_NE(usual_cache, db::kScanPageCacheSize);
    ASSERT_GE(usual_limit, 0);
    {
        WriteBatches batches(db.pool());
        ASSERT_TRUE(batches.begin_batch());
        for (int i = 0; i < 250; ++i) {
            write_file(batches, library, i);
            ASSERT_TRUE(batches.after_file_written());
            EXPECT_EQ(*db::checkpoint_interval(batches.connection()), kScanCheckpointPages) << "after file " << i;
            EXPECT_EQ(*db::journal_size_limit(batches.connection()), -1) << "after file " << i;
            EXPECT_EQ(*db::page_cache_size(batches.connection()), db::kScanPageCacheSize) << "after file " << i;
        }
        ASSERT_TRUE(batches.finish_batches());
    }
    {
        // A scan that fails with its transaction open rolls back; its connection
        // too is handed back with the usual interval.
        WriteBatches failing(db.pool());
        ASSERT_TRUE(failing.begin_batch());
        write_file(failing, library, 1000);
    }
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE file_path LIKE '/scan/%'"), 250);
    // Every connection the pool hands out now has the usual settings.
    std::vector<db::PooledConnection> held;
    for (int i = 0; i < 3; ++i) {
        auto conn = db.pool().acquire();
        ASSERT_TRUE(conn);
        EXPECT_EQ(*db::checkpoint_interval(**conn), usual);
        EXPECT_EQ(*db::journal_size_limit(**conn), usual_limit);
        EXPECT_EQ(*db::page_cache_size(**conn), usual_cache);
        held.push_back(std::move(*conn));
    }
}

// The log's shared index as SQLite keeps it: the last committed frame (in the
// header) and the last frame folded into the main file (after its two copies).
struct LogState {
    std::uint32_t last_frame = 0;
    std::uint32_t folded = 0;
};

LogState log_state(const std::filesystem::path& database) {
    std::ifstream shm(database.string() + "-shm", std::ios::binary);
    std::array<char, 100> bytes{};
    shm.read(bytes.data(), bytes.size());
    LogState state;
    std::memcpy(&state.last_frame, bytes.data() + 16, sizeof state.last_frame);
    std::memcpy(&state.folded, bytes.data() + 96, sizeof state.folded);
    return state;
}

// The scan's own connection folds the log only every few thousand pages; in
// between, the log is folded beside it after its commits, while it goes on
// writing the next batch.
TEST_F(WriteBatchesTest, TheLogIsFoldedBesideTheWriterAfterItsCommits) {
    const auto database = db::database_path(db.pool());
    WriteBatches batches(db.pool());
    ASSERT_TRUE(batches.begin_batch());
    for (int i = 0; i < 200; ++i) {
        write_file(batches, library, i);
        ASSERT_TRUE(batches.after_file_written());
    }
    write_file(batches, library, 200);  // the next batch is open and written to
    const LogState committed = log_state(database);
    ASSERT_GT(committed.last_frame, 0u);
    EXPECT_TRUE(test::wait_until([&] { return log_state(database).folded == committed.last_frame; }))
        << "folded " << log_state(database).folded << " of " << committed.last_frame;
    ASSERT_TRUE(batches.finish_batches());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE file_path LIKE '/scan/%'"), 201);
}

TEST_F(WriteBatchesTest, AnEditWaitingForTheScanWinsAndTheScanSkipsThatFile) {
    const auto edited = stored_track("/m/edited.flac", "old");
    const auto deleted = stored_track("/m/deleted.flac", "gone");
    const auto untouched = stored_track("/m/untouched.flac", "same");
    WriteBatches batches(db.pool());
    batches.pending_rows()["/m/edited.flac"] = StoredRow{"old", edited, 1, 0, std::nullopt};
    batches.pending_rows()["/m/deleted.flac"] = StoredRow{"gone", deleted, 1, 0, std::nullopt};
    batches.pending_rows()["/m/untouched.flac"] = StoredRow{"same", untouched, 1, 0, std::nullopt};
    ASSERT_TRUE(batches.begin_batch());
    write_file(batches, library, 1);

    // The user's edit runs on another connection and has to wait for the scan.
    std::atomic<bool> edit_done{false};
    std::thread editor([&] {
        auto conn = db.pool().acquire();
        ASSERT_TRUE(conn);
        auto tx = db::Transaction::begin(std::move(*conn));
        ASSERT_TRUE(tx);
        ASSERT_TRUE((*tx)->execute("UPDATE track SET file_hash = 'new' WHERE id = ?", edited));
        ASSERT_TRUE((*tx)->execute("DELETE FROM track WHERE id = ?", deleted));
        ASSERT_TRUE(tx->commit());
        edit_done = true;
    });
    EXPECT_TRUE(test::wait_until([&] { return batches.writer_waiting(); }));
    ASSERT_TRUE(batches.step_aside());
    editor.join();
    EXPECT_TRUE(edit_done);
    EXPECT_EQ(batches.stepped_aside(), 1u);

    EXPECT_EQ(batches.changed_elsewhere(),
              (std::unordered_set<std::string>{"/m/edited.flac", "/m/deleted.flac"}));
    EXPECT_EQ(batches.pending_rows().size(), 1u);
    EXPECT_TRUE(batches.pending_rows().contains("/m/untouched.flac"));
    ASSERT_TRUE(batches.finish_batches());
    EXPECT_EQ(db.text("SELECT file_hash FROM track WHERE id = ?", edited), "new");
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE file_path = '/scan/1.flac'"), 1);
}

TEST_F(WriteBatchesTest, RevalidationReadsPendingRowsInChunks) {
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at) SELECT ?, '/bulk/' || i, 'h' || i, 1, 1, 't', 1, 0 FROM n",
            library);
    WriteBatches batches(db.pool());
    ASSERT_TRUE(batches.begin_batch());
    auto stmt = batches.connection().prepare("SELECT id, file_path, file_hash FROM track WHERE file_path LIKE '/bulk/%'");
    ASSERT_TRUE(stmt);
    while (true) {
        auto row = stmt->step();
        ASSERT_TRUE(row);
        if (!*row) break;
        batches.pending_rows()[stmt->column_text(1).value_or("")] =
            StoredRow{stmt->column_text(2).value_or(""), stmt->column_int64(0), 1, 0, {}};
    }
    ASSERT_EQ(batches.pending_rows().size(), 2000u);
    // One row changed under the scan's feet (inside its own transaction here, as
    // another writer's committed change would look).
    ASSERT_TRUE(batches.connection().execute("UPDATE track SET file_hash = 'x' WHERE file_path = '/bulk/1999'"));
    ASSERT_TRUE(batches.revalidate_pending_rows());
    EXPECT_EQ(batches.pending_rows().size(), 1999u);
    EXPECT_EQ(batches.changed_elsewhere(), (std::unordered_set<std::string>{"/bulk/1999"}));
    ASSERT_TRUE(batches.finish_batches());
}

// The stored hashes are read by column name: a hash stored as another type ends
// the re-validation with the database error naming the column, instead of its
// bytes passing for the hash the scan remembered.
TEST_F(WriteBatchesTest, AStoredHashOfAnotherTypeFailsTheRevalidation) {
    const auto id = stored_track("/m/typed.flac", "same");
    db.exec("UPDATE track SET file_hash = CAST(file_hash AS BLOB) WHERE id = ?", id);
    WriteBatches batches(db.pool());
    batches.pending_rows()["/m/typed.flac"] = StoredRow{"same", id, 1, 0, std::nullopt};
    ASSERT_TRUE(batches.begin_batch());
    auto revalidated = batches.revalidate_pending_rows();
    ASSERT_FALSE(revalidated);
    EXPECT_NE(revalidated.error().message.find("file_hash"), std::string::npos) << revalidated.error().message;
    EXPECT_TRUE(batches.changed_elsewhere().empty());
    ASSERT_TRUE(batches.finish_batches());
}

}  // namespace
}  // namespace larkspin::scan
