// Rescanning a library and importing dropped files, on real audio files read by
// the real scanner.
#include <gtest/gtest.h>

#include "support/json_value.hpp"

#include "app/scan/folder/folder_fixture.hpp"
#include "app/tasks/registry.hpp"
#include "library_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
using Json = wire::Value;

// Each test lays out real audio files in temporary directories, runs rescan_library or
// import_dropped, and compares the report with the rows and files left behind. The library starts
// with updated_at at 3, so a later value shows that a command touched it and an unchanged 3 shows
// that it did not. HOME points into a temporary directory, which keeps the import folder out of
// the real one.
class ImportTest : public LibraryCommandsFixture {
protected:
    // The base set-up comes first because library() needs what it prepares.
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        music = library("Music", 3);
    }
    std::int64_t updated_at() { return count("SELECT updated_at FROM library WHERE id = ?", music); }
    Answer rescan(std::int64_t id, bool deep) {
        return h.call("rescan_library",
                      R"({"libraryId":)" + std::to_string(id) + R"(,"deep":)" + (deep ? "true" : "false") + "}");
    }
    // Zero stands for the fixture's own library, because a default argument cannot name a
    // non-static member such as music. The paths are serialized by the JSON type, so they need no
    // escaping by the caller.
    Answer drop(const std::vector<fs::path>& paths, std::int64_t library_id = 0) {
        auto list = Json::array();
        for (const auto& p : paths) list.push_back(p.string());
        return h.call("import_dropped", Json::object({{"libraryId", library_id ? library_id : music}, {"paths", list}}).dump());
    }
    fs::path import_folder() const { return home.path() / "Music" / "Larkspin"; }

    std::int64_t music = 0;
    // Must stay declared before env: members are initialized in declaration order, and env's
    // initializer reads home.path(). Destruction runs the other way, so env goes before the
    // directory does.
    TempDir home;
    ScopedEnv env{{{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home.path() / ".config").string()}}};
};

TEST_F(ImportTest, RescanAddsUpEveryFolderAndCountsAFailingFolderAsOneError) {
    // The first directory gets the whole fixture tree and the third just its Album. They
    // contribute 4 and 3 tracks, which makes the 7 in the report.
    TempDir first, third;
    fs::copy(scan::folder::folder_fixture(), first.path(), fs::copy_options::recursive);
    fs::copy(scan::folder::folder_fixture() / "Album", third.path(), fs::copy_options::recursive);
    folder(music, first.path().string());
    // Placed between two good folders, so the test also shows that the scan goes on after a
    // failure.
    folder(music, "lsnet://nas/albums");  // no network source is configured: its scan fails
    folder(music, third.path().string());

    // The failing folder counts under errors and not under folders, hence 2 folders and 1 error
    // for three rows.
    EXPECT_TRUE(
        Succeeds(rescan(music, false), R"({"library_id":)" + std::to_string(music) +
                                           R"(,"folders":2,"scanned":7,"added":7,"updated":0,"skipped":0,"errors":1,)"
                                           R"("removed":0,"moved":0,"cancelled":false})"));
    EXPECT_GT(updated_at(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE library_id = ?", music), 7);
    // Deep reads every file again and finds it unchanged.
    EXPECT_TRUE(
        Succeeds(rescan(music, true), R"({"library_id":)" + std::to_string(music) +
                                          R"(,"folders":2,"scanned":7,"added":0,"updated":0,"skipped":7,"errors":1,)"
                                          R"("removed":0,"moved":0,"cancelled":false})"));

    // An unknown library has no folders to walk, so the answer is a report of zeros, not an error.
    EXPECT_TRUE(Succeeds(rescan(9999, false),
                         R"({"library_id":9999,"folders":0,"scanned":0,"added":0,"updated":0,"skipped":0,)"
                         R"("errors":0,"removed":0,"moved":0,"cancelled":false})"));
}

// A folder whose scan is cancelled did not complete its rescan: the rescan
// stops there and counts only the folders before it.
TEST_F(ImportTest, ARescanCancelledInItsSecondFolderCountsOneFolder) {
    // The test and the app's state share this registry, so cancelling through it from the listener
    // reaches the running rescan.
    auto registry = TaskRegistry::create(h.app);
    h.app->state->manage(registry);
    TempDir first, second;
    fs::copy(scan::folder::folder_fixture(), first.path(), fs::copy_options::recursive);
    fs::copy(scan::folder::folder_fixture(), second.path(), fs::copy_options::recursive);
    folder(music, first.path().string());
    const auto cancelled_folder = folder(music, second.path().string());
    // The trailing comma ends the number, so folder 2 would not also match folder 20. The prefix
    // match relies on folder_id being the first key of the payload.
    const std::string marker = R"({"folder_id":)" + std::to_string(cancelled_folder) + ",";
    // Progress of the first folder does not match the marker, so that folder finishes before
    // anything is cancelled.
    const auto stop = h.app->events->listen("scan:progress", [&](const framework::Event& event) {
        if (event.payload_json.starts_with(marker)) registry->cancel_all();
    });

    const auto answer = rescan(music, false);
    ASSERT_TRUE(answer.ok) << answer.json;
    auto report = test::parse_json(answer.json);
    EXPECT_EQ(report["cancelled"], true);
    EXPECT_EQ(report["folders"], 1);
}

TEST_F(ImportTest, DroppingNothingAnswersTheImportFolderWithoutAProfile) {
    // With no profile active, the empty drop can succeed just because it answers before a profile
    // is needed. The comparison is on exact text, so the order of the keys counts too.
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(drop({}), Json::object({{"folder", import_folder().string()},
                                        {"copied", 0},
                                        {"already_copied", 0},
                                        {"in_library", 0},
                                        {"refused", 0},
                                        {"errors", 0},
                                        {"truncated", false},
                                        {"cancelled", false},
                                        {"scan", nullptr}})
                                       .dump()));
    // One path is enough to require a profile, and that error comes out even though no such file
    // was set up.
    EXPECT_TRUE(Fails(drop({"/x.flac"}), R"("no profile is currently active")"));
}

TEST_F(ImportTest, DroppedFilesAreCopiedIntoANewLibraryFolderAndScanned) {
    TempDir dropped;
    fs::copy(scan::folder::folder_fixture(), dropped.path(), fs::copy_options::recursive);
    // One directory and one loose file, to cover both ways a drop can arrive.
    const std::vector<fs::path> paths = {dropped.path() / "Album", dropped.path() / "single.mp3"};

    EXPECT_TRUE(Fails(drop(paths, 4242), R"("library 4242 does not exist in active profile")"));
    // The unknown library is refused before the import folder is created on disk.
    EXPECT_FALSE(fs::exists(import_folder()));

    const auto first = drop(paths);
    ASSERT_TRUE(first.ok) << first.json;
    auto report = test::parse_json(first.json);
    EXPECT_EQ(report["folder"], import_folder().string());
    // Three files from Album plus single.mp3.
    EXPECT_EQ(report["copied"], 4);
    EXPECT_EQ(report["already_copied"], 0);
    EXPECT_EQ(report["scan"]["added"], 4);
    // Looking the row up by library and path proves that the import registered its folder under
    // the target library.
    const auto folder_id =
        count("SELECT id FROM library_folder WHERE library_id = ? AND path = ?", music, import_folder().string());
    EXPECT_EQ(report["scan"]["folder_id"], folder_id);
    // A dropped directory keeps its name below the import folder, while a loose file lands at its
    // top.
    EXPECT_TRUE(fs::exists(import_folder() / "Album" / "01.flac"));
    EXPECT_TRUE(fs::exists(import_folder() / "single.mp3"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE folder_id = ?", folder_id), 4);
    EXPECT_GT(updated_at(), 3);

    // Again: every copy is there already, and the folder is still scanned.
    run("UPDATE library SET updated_at = 3");
    // The time was put back to 3 just before, so the later check speaks for this drop and not for
    // the first.
    const auto second = drop(paths);
    ASSERT_TRUE(second.ok) << second.json;
    report = test::parse_json(second.json);
    EXPECT_EQ(report["copied"], 0);
    EXPECT_EQ(report["already_copied"], 4);
    EXPECT_EQ(report["scan"]["skipped"], 4);
    // The second import finds the existing folder row and adds no other.
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder"), 1);
    EXPECT_GT(updated_at(), 3);

    // Files that already lie in a library folder are neither copied nor scanned.
    run("UPDATE library SET updated_at = 3");
    const auto third = drop({import_folder() / "single.mp3"});
    ASSERT_TRUE(third.ok) << third.json;
    report = test::parse_json(third.json);
    EXPECT_EQ(report["in_library"], 1);
    // With no scan run, the library's time also stays at 3.
    EXPECT_TRUE(report["scan"].is_null());
    EXPECT_EQ(updated_at(), 3);
}

TEST_F(ImportTest, AnImportFolderThatBelongsToAnotherLibraryIsScannedAsThatFolder) {
    const auto other = library("Other");
    fs::create_directories(import_folder());
    // The drop below targets music, yet this row gives the import folder to the other library.
    const auto existing = folder(other, import_folder().string());
    TempDir dropped;
    fs::copy(scan::folder::folder_fixture() / "single.mp3", dropped.path() / "single.mp3");

    const auto a = drop({dropped.path() / "single.mp3"});
    ASSERT_TRUE(a.ok) << a.json;
    const auto report = test::parse_json(a.json);
    EXPECT_EQ(report["copied"], 1);
    // The existing row decides: its folder is scanned, no second row appears, and the track goes
    // to the other library although the command named music.
    EXPECT_EQ(report["scan"]["folder_id"], existing);
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE library_id = ?", other), 1);
}

TEST_F(ImportTest, ALibraryFolderInsideTheImportFolderStopsTheImportBeforeAnyCopy) {
    // Recorded as a row and not created on disk, so the refusal rests on comparing paths.
    const auto inner = import_folder() / "Old";
    folder(music, inner.string());
    TempDir dropped;
    fs::copy(scan::folder::folder_fixture() / "single.mp3", dropped.path() / "single.mp3");

    EXPECT_TRUE(Fails(drop({dropped.path() / "single.mp3"}),
                      "\"the folder contains the library folder " + inner.string() + "\""));
    // The overlap is found before copying, so the refusal leaves no file behind that would belong
    // to no library folder.
    EXPECT_FALSE(fs::exists(import_folder() / "single.mp3"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder"), 1);
    EXPECT_EQ(updated_at(), 3);
}

}  // namespace
}  // namespace larkspin::test
