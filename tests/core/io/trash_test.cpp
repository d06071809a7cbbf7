/*
 * Moves real files and folders to the trash and checks both halves of the result: the item below
 * "files" and its ".trashinfo" record below "info". The fixture redirects XDG_DATA_HOME to a
 * temporary folder, so the home trash starts out absent in each test. The helpers read a record
 * back and decode the path it would restore to, which lets tests find an item even when its name
 * in the trash was changed. Other tests cover failed moves, agreement with gio, and an item on a
 * second file system, whose trash lies outside the temporary folder.
 */
#include "core/io/trash.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "core/base/percent.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/text/percent.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the first line that starts with "Path=", key included and newline stripped, or an empty
// string when there is none. The rfind with position 0 is a prefix test.
std::string path_line(const fs::path& info) {
    std::istringstream in(slurp(info));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Path=", 0) == 0) return line;
    return {};
}

// The path a file manager restores the record's item to.
std::string restore_path(const fs::path& info) {
    // Five characters, the length of "Path=", are cut off before decoding. A missing line or a
    // malformed escape both give an empty path, which equals no item's real path.
    const std::string line = path_line(info);
    if (line.empty()) return {};
    return text::percent_decode_strict(line.substr(5)).value_or("");
}

// Every test points the home trash at its own folder.
class TrashTest : public ::testing::Test {
protected:
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv that follows. The "data" folder is not created here; a successful move has to make
    // it.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        ::setenv("XDG_DATA_HOME", (tmp_.path() / "data").c_str(), 1);
        items_ = tmp_.path() / "music";
        fs::create_directories(items_);
    }
    // An unset variable is unset again, not left as an empty string, so later tests in the process
    // see the environment they started with.
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    fs::path trash() const { return tmp_.path() / "data" / "Trash"; }

    test::TempDir tmp_;
    fs::path items_;
    // Empty when XDG_DATA_HOME was not set at all, which differs from being set to an empty text.
    std::optional<std::string> saved_;
};

TEST_F(TrashTest, FileGoesToTheHomeTrashWithItsRestoreRecord) {
    const auto file = items_ / "My Song #1.flac";
    std::ofstream(file) << "audio";
    ASSERT_TRUE(trash::move_to_recycle_bin(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(slurp(trash() / "files" / "My Song #1.flac"), "audio");
    const std::string record = slurp(trash() / "info" / "My Song #1.flac.trashinfo");
    // The file name is expected as "My%20Song%20%231.flac"; slashes stay as they are.
    const std::string encoded = std::regex_replace(file.string(), std::regex(" "), "%20");
    // regex_match has to cover the whole record, so an extra line or a missing final newline
    // fails. The dots of the path act as wildcards in this pattern.
    const std::regex form("\\[Trash Info\\]\nPath=" + std::regex_replace(encoded, std::regex("#"), "%23") +
                          "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(record, form)) << record;
    EXPECT_EQ(fs::status(trash() / "files").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(TrashTest, SecondItemOfTheSameNameGetsAFreeName) {
    // The loop number is the content, which shows which move got which name: 0 keeps a.mp3, 1
    // becomes a.2.mp3 and 2 becomes a.3.mp3. The counter starts at 2 and goes before the
    // extension.
    for (int i = 0; i < 3; ++i) {
        std::ofstream(items_ / "a.mp3") << i;
        ASSERT_TRUE(trash::move_to_recycle_bin(items_ / "a.mp3"));
    }
    EXPECT_EQ(slurp(trash() / "files" / "a.mp3"), "0");
    EXPECT_EQ(slurp(trash() / "files" / "a.2.mp3"), "1");
    EXPECT_EQ(slurp(trash() / "files" / "a.3.mp3"), "2");
    EXPECT_TRUE(fs::exists(trash() / "info" / "a.3.mp3.trashinfo"));
}

// The record's name is the entry's plus ".trashinfo", and no name may pass 255
// bytes: a long name is shortened for the trash (its extension kept, never in the
// middle of a character), and the record keeps the whole path to restore to.
TEST_F(TrashTest, LongNamesAreShortenedInTheTrashAndRestoreToTheirWholePath) {
    const std::string e_acute = "\u00e9";       // two bytes
    const std::string music = "\U0001D11E";     // four bytes
    // ".trashinfo" takes 10 bytes, leaving 245 for the entry, or 241 before a four-byte extension.
    // The accented name has 246 + 4 = 250 bytes, and byte 241 falls inside a two-byte character,
    // so at most 240 can stay. The last name has 2 + 62 * 4 + 4 = 254 bytes; 241 again splits a
    // character, and at most 2 + 59 * 4 = 238 can stay.
    const struct {
        std::string name;
    } cases[] = {
        {std::string(246, 'a') + ".flac"},                       // 251 bytes
        {std::string(250, 'b') + ".flac"},                       // 255 bytes
        {std::string(120, 'c') + ".flac"},                       // short enough: kept as it is
        {[&] { std::string s; while (s.size() < 246) s += e_acute; return s + ".mp3"; }()},
        {[&] { std::string s = "xy"; while (s.size() < 247) s += music; return s + ".ogg"; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        ASSERT_LE(c.name.size(), 255U);
        const auto file = items_ / c.name;
        std::ofstream(file) << c.name;
        const auto moved = trash::move_to_recycle_bin(file);
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_FALSE(fs::exists(file));
        // The shortened name is not predicted here; the record is found by the path it restores
        // to, and the entry's name is then derived from the record's.
        std::optional<fs::path> record;
        for (const auto& entry : fs::directory_iterator(trash() / "info"))
            if (restore_path(entry.path()) == file.string()) record = entry.path();
        ASSERT_TRUE(record) << "no record restores to the whole path";
        const std::string info_name = record->filename().string();
        EXPECT_LE(info_name.size(), 255U);
        const std::string entry = info_name.substr(0, info_name.size() - std::string(".trashinfo").size());
        EXPECT_EQ(slurp(trash() / "files" / entry), c.name);
        EXPECT_EQ(fs::path(entry).extension(), fs::path(c.name).extension());
        EXPECT_TRUE(base::is_valid_utf8(entry)) << entry;
        // Holds just for the 125-byte name, since 125 + 10 fits in 255; the next shortest, 250 +
        // 10, does not.
        if (c.name.size() + std::string(".trashinfo").size() <= 255) {
            EXPECT_EQ(entry, c.name);
        }
    }
}

// Two long names that differ only past the cut share a shortened name: the
// second gets the next free one, and each record names its own file.
TEST_F(TrashTest, LongNamesThatShortenAlikeStayApart) {
    // Each name has 245 + 5 = 250 bytes. With ".wav" kept, at most 241 bytes of the stem fit, so
    // the digit at position 246 is cut off and all three shorten to the same text.
    const std::string base(245, 'z');
    for (const std::string tail : {"1.wav", "2.wav", "3.wav"}) {
        std::ofstream(items_ / (base + tail)) << tail;
        const auto moved = trash::move_to_recycle_bin(items_ / (base + tail));
        ASSERT_TRUE(moved) << moved.error();
    }
    // Three distinct keys prove that no record was overwritten, and the contents prove that each
    // record sits beside its own file.
    std::map<std::string, std::string> restored;  // content by the path its record names
    for (const auto& entry : fs::directory_iterator(trash() / "info")) {
        const std::string info_name = entry.path().filename().string();
        const std::string name = info_name.substr(0, info_name.size() - std::string(".trashinfo").size());
        restored[restore_path(entry.path())] = slurp(trash() / "files" / name);
    }
    ASSERT_EQ(restored.size(), 3U);
    for (const std::string tail : {"1.wav", "2.wav", "3.wav"})
        EXPECT_EQ(restored[(items_ / (base + tail)).string()], tail);
}

TEST_F(TrashTest, FoldersAndRelativePaths) {
    fs::create_directories(items_ / "Album" / "CD1");
    std::ofstream(items_ / "Album" / "CD1" / "t.ogg") << "x";
    // The working directory belongs to the whole process, so it is put back before the first
    // assertion that could leave the test early.
    const fs::path before = fs::current_path();
    fs::current_path(items_);
    // The dot parts and the trailing slash have to be resolved first: the path names Album itself,
    // not CD1 or an entry called "..".
    const auto moved = trash::move_to_recycle_bin("Album/./CD1/../");
    fs::current_path(before);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_FALSE(fs::exists(items_ / "Album"));
    EXPECT_EQ(slurp(trash() / "files" / "Album" / "CD1" / "t.ogg"), "x");
    // The newline in the search below makes the recorded path end right after "Album", without a
    // trailing slash.
    const std::string recorded = base::percent_encode((items_ / "Album").string(), /*keep_slash=*/true);
    EXPECT_NE(slurp(trash() / "info" / "Album.trashinfo").find("Path=" + recorded + "\n"), std::string::npos);
}

TEST_F(TrashTest, RefusalsAndFailuresAreTexts) {
    const auto empty = trash::move_to_recycle_bin("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "moving to the recycle bin failed: invalid path: ''");
    const auto root = trash::move_to_recycle_bin("/");
    ASSERT_FALSE(root);
    EXPECT_NE(root.error().find("root"), std::string::npos) << root.error();
    const auto missing = trash::move_to_recycle_bin(items_ / "missing.flac");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file or directory (os error 2)"), std::string::npos) << missing.error();
    // A missing parent folder is reported differently from a missing file in an existing folder,
    // as in the case before.
    const auto no_folder = trash::move_to_recycle_bin(items_ / "nowhere" / "x.flac");
    ASSERT_FALSE(no_folder);
    EXPECT_NE(no_folder.error().find("cannot be resolved"), std::string::npos) << no_folder.error();
    EXPECT_FALSE(fs::exists(trash()));  // nothing was made for the refused moves
}

// The desktop's own tool reads and writes the same records: a file trashed here
// and one trashed by gio name the same restore path.
TEST_F(TrashTest, RecordsMatchThoseOfGio) {
    if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio is not installed";
    for (const std::string name : {"plain.flac", "with space & \u00fc%.flac", "semi;colon#.mp3"}) {
        SCOPED_TRACE(name);
        const auto mine = items_ / name;
        // The same path is trashed twice, first by this code and then by gio, so both records must
        // carry the same Path line.
        std::ofstream(mine) << name;
        ASSERT_TRUE(trash::move_to_recycle_bin(mine));
        const auto my_line = path_line(trash() / "info" / (name + ".trashinfo"));

        std::ofstream(mine) << name;
        // The single quotes keep the shell from acting on the space, "&", ";" and "#". The child
        // process inherits XDG_DATA_HOME, so gio writes to the same test trash.
        const std::string command = "cd '" + items_.string() + "' && gio trash '" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_FALSE(fs::exists(mine));
        // Our record already holds the plain name, and the name gio picks instead is not assumed:
        // the search takes a record of another name with an equal Path line.
        std::string gio_line;
        for (const auto& entry : fs::directory_iterator(trash() / "info"))
            if (entry.path().filename() != name + ".trashinfo" && path_line(entry.path()) == my_line)
                gio_line = my_line;
        EXPECT_EQ(my_line, gio_line);
    }
}

TEST_F(TrashTest, AnItemThatCannotBeMovedKeepsItsPlaceAndLeavesNoRecord) {
    if (::geteuid() == 0) GTEST_SKIP() << "root renames regardless of permissions";
    const auto file = items_ / "locked.flac";
    std::ofstream(file) << "x";
    // A rename needs write permission on the folder that holds the file, not on the file, so
    // taking it from the folder blocks the move.
    fs::permissions(items_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto moved = trash::move_to_recycle_bin(file);
    // Restored before the assertions, because a failed ASSERT returns at once and the temporary
    // folder could then not be emptied.
    fs::permissions(items_, fs::perms::owner_all);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().rfind("moving to the recycle bin failed: system error: " + file.string() + ": ", 0), 0U)
        << moved.error();
    EXPECT_TRUE(fs::exists(file));
    // is_empty throws for a missing folder, so this also requires that the info folder was made
    // before the move failed.
    EXPECT_TRUE(fs::is_empty(trash() / "info"));
}

// A trash folder that is not ours is never used: our files would be the other user's.
TEST_F(TrashTest, ATrashFolderOwnedBySomeoneElseIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    fs::create_directories(trash());
    ASSERT_EQ(::chown(trash().c_str(), 65534, 65534), 0);
    const auto file = items_ / "a.flac";
    std::ofstream(file) << "x";
    const auto moved = trash::move_to_recycle_bin(file);
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().find("Permission denied"), std::string::npos) << moved.error();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(trash() / "files"));
}

// An item on another file system goes to the trash at the top of its own mount.
TEST_F(TrashTest, OtherFileSystemUsesItsTopFolderTrash) {
    const fs::path shm = "/dev/shm";
    struct stat a{}, b{};
    // Differing device numbers show that the two folders lie on separate file systems, between
    // which a rename cannot move a file.
    if (::stat(shm.c_str(), &a) != 0 || ::stat(tmp_.path().c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // The process id keeps test runs at the same time from sharing a name in this common folder.
    const std::string name = "larkspin-trash-test-" + std::to_string(::getpid()) + ".wav";
    const fs::path file = shm / name;
    std::ofstream(file) << "pcm";
    const auto moved = trash::move_to_recycle_bin(file);
    const fs::path top_trash = shm / (".Trash-" + std::to_string(::getuid()));
    // Record and content are read into strings first, so the clean-up below runs before any
    // assertion can end the test.
    const std::string record = slurp(top_trash / "info" / (name + ".trashinfo"));
    const std::string content = slurp(top_trash / "files" / name);
    fs::remove(top_trash / "files" / name);
    fs::remove(top_trash / "info" / (name + ".trashinfo"));
    std::error_code ignored;  // the trash folders go again when nothing else is in them
    // remove deletes a folder only when it is empty; with other items inside, the error goes into
    // the ignored code and they stay.
    fs::remove(top_trash / "files", ignored);
    fs::remove(top_trash / "info", ignored);
    fs::remove(top_trash, ignored);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(content, "pcm");
    EXPECT_NE(record.find("Path=" + name + "\n"), std::string::npos) << record;  // relative to the mount's top
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace larkspin
