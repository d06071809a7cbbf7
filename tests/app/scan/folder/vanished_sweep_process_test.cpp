// The exit during the sweep of vanished files, through the real program: a
// folder whose thousands of files, all of one album, are gone is rescanned, and
// the SIGTERM that comes while their rows are being marked unavailable ends the
// program at once. What the sweep marked stays marked, and the next run's scan
// marks the rest.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"
#include "scan_program.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kGone = 3000;

// The exit itself takes well under a second; a sanitizer runs it a few times
// slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kSweepExitBound = 10s;
#else
constexpr auto kSweepExitBound = 3s;
#endif

// Each row the sweep marks costs a few milliseconds more, so that it is still
// marking when the signal comes, however fast the machine.
constexpr std::string_view kSlowMark =
    "CREATE TRIGGER test_slow_mark AFTER UPDATE OF is_available ON track WHEN new.is_available = 0 BEGIN"
    " SELECT count(*) FROM (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000)"
    " SELECT x FROM n); END";

std::unique_ptr<db::SqliteConnection> open_profile(const fs::path& file) {
    auto conn = db::SqliteConnection::open(file);
    EXPECT_TRUE(conn) << conn.error().message;
    if (!conn) return nullptr;
    auto prepared = db::prepare_common(**conn);
    EXPECT_TRUE(prepared) << prepared.error().message;
    return std::move(*conn);
}

// kGone available tracks of folder 1 in one album of one artist and one genre,
// written as the scan writes a batch; their files never existed.
void add_gone_album(db::SqliteConnection& conn, const fs::path& music) {
    ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE;"
                          "INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Reader', 'reader');"
                          "INSERT INTO album (id, title, canonical_title, artist_id) VALUES (1, 'Book', 'book', 1);"
                          "INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Spoken', 'spoken');"
                          "INSERT INTO index_deferral (id) VALUES (1);"));
    auto track = conn.prepare(
        "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
        " album_id, duration_ms, added_at) VALUES (?1, 1, 1, ?2, 'h', 1, 1, 't', 1, 1000, 1)");
    auto credit = conn.prepare("INSERT INTO track_artist (track_id, artist_id) VALUES (?, 1)");
    auto genre = conn.prepare("INSERT INTO track_genre (track_id, genre_id) VALUES (?, 1)");
    ASSERT_TRUE(track && credit && genre);
    for (std::int64_t id = 1; id <= kGone; ++id) {
        track->reset();
        credit->reset();
        genre->reset();
        ASSERT_TRUE(track->bind_all(id, (music / ("chapter-" + std::to_string(id) + ".flac")).string()));
        ASSERT_TRUE(credit->bind_all(id));
        ASSERT_TRUE(genre->bind_all(id));
        ASSERT_TRUE(track->run() && credit->run() && genre->run());
    }
    ASSERT_TRUE(conn.exec("DELETE FROM index_deferral; COMMIT;"));
}

std::int64_t count_of(db::SqliteConnection& conn, const char* sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return -1;
    auto row = stmt->step();
    return row && *row ? stmt->column_int64(0) : -1;
}

TEST(VanishedSweepProcess, TheExitDuringTheSweepEndsItAtOnceAndTheNextScanMarksTheRest) {
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    fs::path db;
    std::int64_t marked_before_exit = 0;
    {
        test::Program program(dir.path());
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::open_library_folder(dir.path(), music);
        ASSERT_FALSE(db.empty()) << "the folder was not opened\n" << program.report();
        auto conn = open_profile(db);
        ASSERT_TRUE(conn);
        add_gone_album(*conn, music);
        ASSERT_TRUE(conn->exec(kSlowMark));

        auto rescan = std::async(std::launch::async, [&] {
            return test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
        });
        // The sweep commits every 200 rows: once the first are marked, it is at work.
        ASSERT_TRUE(test::wait_until(
            [&] { return count_of(*conn, "SELECT count(*) FROM track WHERE is_available = 0") > 0; }, 60s))
            << program.report();

        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(program.stop(SIGTERM, 60s), 0) << program.report();
        const auto took = std::chrono::steady_clock::now() - stopping;
        rescan.wait();
        EXPECT_LT(took, kSweepExitBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                         << " ms";
        marked_before_exit = count_of(*conn, "SELECT count(*) FROM track WHERE is_available = 0");
        EXPECT_LT(marked_before_exit, kGone) << "the sweep ran to its end";
        ASSERT_TRUE(conn->exec("DROP TRIGGER test_slow_mark"));
    }

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    ASSERT_TRUE(test::wait_until(
        [&] { return test::call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 30s))
        << program.report();
    const auto next = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(test::member_or<std::int64_t>(test::parse_json(next.out), "removed", -1), kGone - marked_before_exit)
        << next.out;
    auto conn = open_profile(db);
    ASSERT_TRUE(conn);
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM track WHERE is_available = 0"), kGone);
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM album_track_sums"), 0);
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM artist_credit_sums"), 0);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
