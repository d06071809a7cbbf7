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

#include "core/db/sqlite.hpp"
#include "scan_program.hpp"
#include "support/json_value.hpp"
#include "support/one_large_album.hpp"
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
constexpr auto kSweepExitBound = test::build_bound(3s, 10s);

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
        auto conn = test::open_profile_database(db);
        ASSERT_TRUE(conn);
        test::write_large_album(*conn, {1, 1, music, kGone});
        // Each row the sweep marks costs a few milliseconds more, so that it is
        // still marking when the signal comes, however fast the machine.
        ASSERT_TRUE(conn->exec(test::slow_track_trigger("test_slow_mark", "UPDATE OF is_available")));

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
    auto conn = test::open_profile_database(db);
    ASSERT_TRUE(conn);
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM track WHERE is_available = 0"), kGone);
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM album_track_sums"), 0);
    EXPECT_EQ(count_of(*conn, "SELECT count(*) FROM artist_credit_sums"), 0);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
