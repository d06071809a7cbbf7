// Removing a library folder whose tracks a playlist holds, through the real
// program: the folder's tracks leave the playlist (the cascade of the track
// delete), the tracks of the library's other folder stay in it, and the
// playlist itself stays, as the user sees it through its track listing.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "support/mp4_codings.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace larkspin
