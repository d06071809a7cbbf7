// The library folder of a path in both input forms: the lowest relation wins,
// the first folder on a tie.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/scanner/extract/library_paths.hpp"

namespace larkspin::scanner::library_paths {
namespace {

using Folders = std::vector<std::pair<std::int64_t, std::string>>;

// The number in a folder entry is not part of the match; the one in RootMatch is the relation: 0
// when the path is the folder itself, 1 when it lies inside, 2 when it is above the folder. The
// Jazz file lies inside both folders, so both score 1 and the first listed wins, not the deeper
// one.
TEST(LibraryPaths, LowestRelationFirstFolderOnATie) {
    const Folders windows{{1, "D:\\Music"}, {2, "D:\\Music\\Jazz"}};
    EXPECT_EQ(best_root_for("D:\\Music\\Jazz\\a.flac", windows), (RootMatch{1, "D:\\Music"}));
    EXPECT_EQ(best_root_for("D:\\Music\\Jazz", windows), (RootMatch{0, "D:\\Music\\Jazz"}));
    EXPECT_EQ(best_root_for("D:\\", windows), (RootMatch{2, "D:\\Music"}));
    EXPECT_EQ(best_root_for("E:\\Music\\a.flac", windows), std::nullopt);

    const Folders linux_folders{{1, "/srv/music"}, {2, "/home/me/Music"}, {3, "/home/me/Music/Live"}};
    // A trailing slash does not stop the path from being equal to the folder.
    EXPECT_EQ(best_root_for("/home/me/Music/Live/", linux_folders), (RootMatch{0, "/home/me/Music/Live"}));
    EXPECT_EQ(best_root_for("/home/me/Music/Live/b.mp3", linux_folders), (RootMatch{1, "/home/me/Music"}));
    // Whole path components are compared, so MusicX is not inside Music although the text begins
    // the same.
    EXPECT_EQ(best_root_for("/home/me/MusicX/b.mp3", linux_folders), std::nullopt);
    EXPECT_EQ(best_root_for("/home/me/Music/a.flac", Folders{}), std::nullopt);
}

TEST(LibraryPaths, DropImportFormTakesTheExtraFolderLast) {
    const std::vector<std::string> folders{"/music/a", "/music"};
    // The extra folder equals the path and scores 0, which beats the 1 of both listed folders. In
    // the next case it only ties at 1, and the listed folder stays ahead.
    EXPECT_EQ(best_root_for("/music/a/x.flac", folders, "/music/a/x.flac"), (RootMatch{0, "/music/a/x.flac"}));
    EXPECT_EQ(best_root_for("/music/b/x.flac", folders, "/music/b"), (RootMatch{1, "/music"}));
    EXPECT_EQ(best_root_for("/other/x.flac", folders, "/other"), (RootMatch{1, "/other"}));
    EXPECT_EQ(best_root_for("/other/x.flac", {}, "/elsewhere"), std::nullopt);
}

}  // namespace
}  // namespace larkspin::scanner::library_paths
