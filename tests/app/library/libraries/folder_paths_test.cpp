// How stored folder paths are shown and which library folder an import folder
// is scanned as.
#include <gtest/gtest.h>

#include "app/library/libraries/drop.hpp"
#include "app/library/libraries/folder_overlap.hpp"

namespace larkspin::library {
namespace {

TEST(DisplayPath, NetworkLocationsNameTheirSourceAndLocalPathsStayAsStored) {
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/music", "/srv/music"},
        {"lsnet://nas-1/albums/jazz", "?/albums/jazz"},
        {"lsnet://nas-1/", "?"},
        {"lsnet://", "lsnet://"},  // not a valid location: shown as stored
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(display_path(stored), shown) << stored;
}

TEST(ImportScanFolder, PicksTheEqualFolderElseTheDeepestContainingOneAndRefusesAFolderInside) {
    using Folders = std::vector<std::pair<std::int64_t, std::string>>;
    const std::filesystem::path target = "/home/u/Music/Larkspin";
    struct Case {
        Folders folders;
        std::optional<std::int64_t> folder;
        std::string error;
    };
    // List order matters here. In the second row folders 2 and 3 are equally deep once the
    // trailing slash is ignored, and the first listed wins. A folder inside the target is refused
    // when it comes before the equal one, not when it comes after.
    const Case cases[] = {
        {{{1, "/other"}}, std::nullopt, ""},
        {{{1, "/home/u"}, {2, "/home/u/Music/"}, {3, "/home/u/Music"}}, 2, ""},
        {{{1, "/home/u"}, {2, "/home/u/Music/Larkspin/"}, {3, "/home/u/Music/Larkspin/x"}}, 2, ""},
        {{{1, "/home/u/Music/Larkspin/Old"}, {2, "/home/u/Music/Larkspin"}},
         std::nullopt,
         "the folder contains the library folder /home/u/Music/Larkspin/Old"},
        {{{1, "/home/u/music/larkspin"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto got = import_scan_folder(target, c.folders);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << got.error().to_string();
            EXPECT_EQ(*got, c.folder);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().to_string(), c.error);
        }
    }
}

}  // namespace
}  // namespace larkspin::library
