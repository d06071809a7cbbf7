/*
 * Renames files with rename_no_replace and checks that a free name is taken, while an occupied one
 * is reported as an error with both sides left as they were.
 */
#include "core/io/no_replace_rename.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RenameNoReplace, MovesIntoAFreePlace) {
    test::TempDir tmp;
    std::ofstream(tmp.path() / "part") << "new";
    ASSERT_TRUE(io::rename_no_replace(tmp.path() / "part", tmp.path() / "song.flac"));
    EXPECT_EQ(content_of(tmp.path() / "song.flac"), "new");
    EXPECT_FALSE(fs::exists(tmp.path() / "part"));
}

// Whatever stands at the destination stays, a dangling link included.
TEST(RenameNoReplace, NeverReplacesWhatIsThere) {
    test::TempDir tmp;
    std::ofstream(tmp.path() / "part") << "new";
    std::ofstream(tmp.path() / "taken.flac") << "theirs";
    fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "dangling.flac");
    // Both rounds use the same "part". If the first refusal had moved or removed it, the second
    // would fail with a missing file instead of file_exists.
    for (const char* name : {"taken.flac", "dangling.flac"}) {
        auto renamed = io::rename_no_replace(tmp.path() / "part", tmp.path() / name);
        ASSERT_FALSE(renamed) << name;
        EXPECT_EQ(renamed.error(), std::errc::file_exists) << name;
    }
    EXPECT_EQ(content_of(tmp.path() / "taken.flac"), "theirs");
    // fs::exists would follow the dangling link and answer false; is_symlink sees the link itself.
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "dangling.flac"));
    EXPECT_EQ(content_of(tmp.path() / "part"), "new");

    // The destination is free here, so the error can only come from the missing source.
    auto missing = io::rename_no_replace(tmp.path() / "gone", tmp.path() / "free.flac");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace larkspin
