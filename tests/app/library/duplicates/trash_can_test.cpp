// The trash layer against the desktop's own tool: a file trashed here and one
// trashed by gio leave the same record, and refusals leave the file in place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "app/library/duplicates/trash_can.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::trash_can {
namespace {

namespace fs = std::filesystem;

// Returns the first line that starts with "Path=", prefix included. A file that cannot be opened
// gives an empty string, the same as one without such a line.
std::string path_line(const fs::path& info) {
    std::ifstream in(info);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Path=", 0) == 0) return line;
    return {};
}

// Points XDG_DATA_HOME into a temporary directory for each test, so that both this code and gio
// use a trash of the test's own and not the user's.
class TrashCanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied before setenv, which may invalidate the pointer. A null pointer
        // leaves saved empty, and TearDown then unsets the variable instead of setting it to an
        // empty string.
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) saved = old;
        ::setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
        fs::create_directories(tmp.path() / "files");
    }
    void TearDown() override {
        if (saved)
            ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    fs::path put(const std::string& name) {
        const auto file = tmp.path() / "files" / name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the path is returned.
        std::ofstream(file) << name;
        return file;
    }
    fs::path trash() const { return tmp.path() / "data" / "Trash"; }

    test::TempDir tmp;
    std::optional<std::string> saved;
};

TEST_F(TrashCanTest, RecordsMatchThoseOfGio) {
    if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio is not installed";
    // The names go into a single-quoted shell argument below, so none may contain a single quote.
    for (const std::string name : {"plain.flac", "with space & ü%.flac", "semi;colon#.mp3"}) {
        SCOPED_TRACE(name);
        const auto mine = put(name);
        // This move has to come before gio's: it finds the name free, so its record is known to be
        // name + ".trashinfo".
        ASSERT_TRUE(move_to_trash(mine));
        EXPECT_FALSE(fs::exists(mine));
        EXPECT_TRUE(fs::exists(trash() / "files" / name));
        const auto my_line = path_line(trash() / "info" / (name + ".trashinfo"));

        const auto theirs = put(name);
        ASSERT_TRUE(test::run_shell_in(tmp.path(), "gio trash 'files/" + name + "'"));
        ASSERT_FALSE(fs::exists(theirs));
        // gio takes the next free name for the second file of that name.
        std::string gio_line;
        // Records of earlier names are still here, so gio's is found by having another file name
        // but the same path line. Without a match gio_line stays empty and the comparison fails.
        for (const auto& entry : fs::directory_iterator(trash() / "info")) {
            const auto line = path_line(entry.path());
            if (entry.path().filename() != name + ".trashinfo" && line == my_line) gio_line = line;
        }
        EXPECT_EQ(my_line, gio_line);
        // This also catches two empty lines, which would pass as equal above.
        EXPECT_EQ(my_line, "Path=" + trash_info_path(mine.string()));
    }
}

TEST_F(TrashCanTest, CreatesAnOwnerOnlyTrash) {
    ASSERT_TRUE(move_to_trash(put("first.flac")));
    for (const auto& dir : {trash(), trash() / "files", trash() / "info"})
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
}

TEST_F(TrashCanTest, PercentEncodesEverythingButUnreservedCharacters) {
    // Encoding goes byte by byte: "ü" is two bytes and becomes %C3%BC, a literal percent sign
    // becomes %25, and slashes stay.
    EXPECT_EQ(trash_info_path("/a b/ü%x~_.-"), "/a%20b/%C3%BC%25x~_.-");
}

TEST_F(TrashCanTest, AFileThatIsNotThereIsRefusedAndNothingIsRecorded) {
    const auto missing = tmp.path() / "files" / "missing.flac";
    const auto moved = move_to_trash(missing);
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().find("No such file or directory"), std::string::npos) << moved.error();
    EXPECT_FALSE(fs::exists(trash() / "info" / "missing.flac.trashinfo"));
}

TEST_F(TrashCanTest, AFileThatCannotBeRenamedKeepsItsPlaceAndLeavesNoRecord) {
    const auto file = put("locked.flac");
    // Renaming a file away needs write permission on its directory, so read and execute alone make
    // the move fail while the file can still be found.
    fs::permissions(tmp.path() / "files", fs::perms::owner_read | fs::perms::owner_exec);
    const auto moved = move_to_trash(file);
    // Restored before any check can leave the test, as the temporary directory could not otherwise
    // be emptied.
    fs::permissions(tmp.path() / "files", fs::perms::owner_all);
    if (::geteuid() == 0) GTEST_SKIP() << "root renames regardless of permissions";
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().rfind("could not move " + file.string() + " to the trash: ", 0), 0U) << moved.error();
    EXPECT_TRUE(fs::exists(file));
    // is_empty throws if the folder does not exist, so "info" must have been created even though
    // the move was refused.
    EXPECT_TRUE(fs::is_empty(trash() / "info"));
}

}  // namespace
}  // namespace larkspin::library::trash_can
