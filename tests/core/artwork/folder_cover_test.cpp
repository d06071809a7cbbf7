#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/artwork/folder_cover.hpp"

namespace larkspin {
namespace {

TEST(FolderCover, PicksByStemThenExtension) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {{"Folder.PNG", "cover.webp"}, "cover.webp"},  // stem order before extension order
        {{"front.JPG", "front.jpeg"}, "front.JPG"},
        {{".jpg"}, std::nullopt},                      // a hidden file has no extension
        {{"cover.JPG", "COVER.jpg"}, "COVER.jpg"},     // the later of two equal pairs
        {{"artwork.tiff", "album.gif", "back.jpg"}, "album.gif"},
        {{"cover", "cover.txt", "cover.jpg.bak"}, std::nullopt},
        {{"cover.jp\xff", "folder.jpg"}, "folder.jpg"},  // not text: skipped
        {{"my.cover.jpg", "albumart.bmp"}, "albumart.bmp"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.empty() ? "(none)" : c.names.front());
        EXPECT_EQ(artwork::pick_folder_cover(c.names), c.chosen);
    }
}

}  // namespace
}  // namespace larkspin
