// File identity on real files: links of every kind are one file, copies and
// unrelated paths are not, and paths that cannot be looked at compare as text.
#include "core/io/same_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace larkspin::io {
namespace {

namespace fs = std::filesystem;

TEST(SameFile, SeesThroughLinksAndOtherRoutesButNotCopies) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Song.flac";
    std::ofstream(file) << "audio";
    fs::create_hard_link(file, dir.path() / "hard.flac");
    fs::create_symlink(file, dir.path() / "soft.flac");
    fs::create_directories(dir.path() / "sub");
    fs::copy_file(file, dir.path() / "copy.flac");

    struct Case {
        fs::path other;
        bool same;
    };
    const Case cases[] = {
        {file, true},
        {dir.path() / "hard.flac", true},
        {dir.path() / "soft.flac", true},
        {dir.path() / "sub" / ".." / "Song.flac", true},
        {dir.path() / "copy.flac", false},
        {dir.path() / "song.flac", false},  // another letter case names another (missing) file here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_file(file, c.other), c.same) << c.other;
        EXPECT_EQ(same_file(c.other, file), c.same) << c.other;
    }
    EXPECT_EQ(same_file_identity(file, dir.path() / "missing.flac"), std::nullopt);
}

TEST(SameFile, PathsThatCannotBeLookedAtCompareExactly) {
    test::TempDir dir;
    const fs::path missing = dir.path() / "Song.FLAC";
    EXPECT_TRUE(same_file(missing, missing));
    EXPECT_FALSE(same_file(missing, dir.path() / "song.flac"));
    EXPECT_FALSE(same_file(missing, dir.path() / "." / "Song.FLAC"));
}

}  // namespace
}  // namespace larkspin::io
