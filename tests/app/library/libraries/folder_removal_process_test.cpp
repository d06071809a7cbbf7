// Removing a library folder through the real program: the removed folder's
// tracks leave the playlist that held them (the cascade of the track delete),
// the tracks of the library's other folder stay in it, and the playlist itself
// stays, as the user sees it through its track listing. The exit during the
// removal of a folder of thousands of tracks ends the program at once and
// leaves the folder as it was, to be removed again.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "app/scan/folder/scan_program.hpp"
#include "support/mp4_codings.hpp"
#include "support/one_large_album.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FolderRemovalProcess, TheRemovedFoldersTracksLeaveThePlaylistAndTheOthersStay) {
    const fs::path codings = test::mp4_codings();
    ASSERT_FALSE(codings.empty());
    test::TempDir dir;
    const fs::path kept = dir.path() / "music" / "kept";
    const fs::path removed = dir.path() / "music" / "removed";
    fs::create_directories(kept);
    fs::create_directories(removed);
    fs::copy_file(codings / "aac.m4a", kept / "stays.m4a");
    fs::copy_file(codings / "aac.m4a", removed / "goes-one.m4a");
    fs::copy_file(codings / "alac16.m4a", removed / "goes-two.m4a");

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::wait_for_profile_db(dir.path());
    ASSERT_FALSE(db.empty()) << program.report();
    ASSERT_EQ(test::scan_new_library(dir.path(), db, kept).status, 0) << program.report();
    test::sqlite_answer(db, "INSERT INTO library_folder (library_id, path) VALUES (1, '" + removed.string() + "');");
    const auto second = test::call(dir.path(), "scan_folder", R"({"folderId":2,"deep":false})");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    ASSERT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM track;"), "3");

    const auto created = test::call(dir.path(), "create_playlist", R"({"input":{"name":"Mix"}})");
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    const auto playlist = test::sqlite_answer(db, "SELECT id FROM playlist WHERE name = 'Mix';");
    ASSERT_FALSE(playlist.empty());
    const auto ids = test::sqlite_answer(db, "SELECT group_concat(id, ',') FROM (SELECT id FROM track ORDER BY id);");
    const auto added = test::call(dir.path(), "add_tracks_to_playlist",
                                  R"({"playlistId":)" + playlist + R"(,"trackIds":[)" + ids + "]}");
    ASSERT_EQ(added.status, 0) << added.out << added.err;

    const auto gone = test::call(dir.path(), "remove_folder_from_library", R"({"folderId":2})");
    ASSERT_EQ(gone.status, 0) << gone.out << gone.err;
    EXPECT_EQ(gone.out, "null");

    const auto listed = test::call(dir.path(), "list_playlist_tracks", R"({"playlistId":)" + playlist + "}");
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("stays"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("goes-one"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("goes-two"), std::string::npos) << listed.out;
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM playlist_track;"), "1");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM track;"), "1");
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// The exit itself takes well under a second; a sanitizer runs it a few times
// slower.
constexpr auto kRemovalExitBound = test::build_bound(3s, 10s);

TEST(FolderRemovalProcess, TheExitDuringALargeRemovalEndsItAtOnceAndLeavesTheFolderWhole) {
    constexpr int kTracks = 3000;
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    fs::path db;
    {
        test::Program program(dir.path());
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::open_library_folder(dir.path(), music);
        ASSERT_FALSE(db.empty()) << "the folder was not opened\n" << program.report();
        auto conn = test::open_profile_database(db);
        ASSERT_TRUE(conn);
        test::write_large_album(*conn, {1, 1, music, kTracks});
        // Its watcher's stop, the removal's first step, is logged: the sign that
        // the removal is under way.
        const auto watched = test::call(dir.path(), "set_folder_watched", R"({"folderId":1,"enable":true})");
        ASSERT_EQ(watched.status, 0) << watched.out << watched.err;
        // Each deleted track costs a few milliseconds more: the removal takes
        // seconds, however fast the machine.
        ASSERT_TRUE(conn->exec(test::slow_track_trigger("test_slow_delete", "DELETE")));

        auto removal = std::async(std::launch::async, [&] {
            return test::call(dir.path(), "remove_folder_from_library", R"({"folderId":1})");
        });
        ASSERT_TRUE(test::wait_until(
            [&] { return !test::line_with(test::program_logs(dir.path()), "folder watcher stopped").empty(); }, 60s))
            << program.report();
        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(program.stop(SIGTERM, 60s), 0) << program.report();
        const auto took = std::chrono::steady_clock::now() - stopping;
        const auto answer = removal.get();
        EXPECT_LT(took, kRemovalExitBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                           << " ms";
        EXPECT_NE(answer.status, 0) << "the removal was done: " << answer.out;
        ASSERT_TRUE(conn->exec("DROP TRIGGER test_slow_delete"));
    }
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track;"), std::to_string(kTracks));
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM library_folder;"), "1");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT track_count FROM album_track_sums;"), std::to_string(kTracks));

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    ASSERT_TRUE(test::wait_until(
        [&] { return test::call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 30s))
        << program.report();
    const auto again = test::call(dir.path(), "remove_folder_from_library", R"({"folderId":1})");
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track;"), "0");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT (SELECT count(*) FROM album_track_sums) + (SELECT count(*) FROM"
                                      " artist_credit_sums) + (SELECT count(*) FROM genre_track_sums);"),
              "0");
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
