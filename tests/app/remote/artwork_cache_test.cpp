// The folder of server pictures as its size bound sees it: which names count as
// covers or as pictures being written, and the covers' order by last change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/remote/artwork_cache.hpp"
#include "core/wire/codec.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::remote::artwork {
namespace {

namespace fs = std::filesystem;

// The exact text is compared, so field names, their order and the lack of white space all count.
TEST(ArtworkCacheInfoRecord, BytesThenCovers) {
    EXPECT_EQ(wire::to_json(ArtworkCacheInfo{4096, 3}), R"({"bytes":4096,"covers":3})");
}

// The file extension a downloaded picture is kept under: the media type before
// any parameter, without white space around it (a no-break space included), in
// the exact letters the standard types use; everything else is kept as jpg.
TEST(RemoteArtworkCache, PictureExtensionFollowsTheMediaType) {
    // The type "  image/gif ;q=1" comes down to image/gif once the parameter and the spaces are
    // gone. The jpg for image/pngx shows that the whole type is compared and not just its
    // beginning.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"image/webp", "webp"},        {"image/png", "png"},          {"image/gif", "gif"},
        {"image/jpeg", "jpg"},         {"image/png; charset=x", "png"}, {"  image/gif ;q=1", "gif"},
        {"\u00a0image/png\u3000", "png"}, {"IMAGE/PNG", "jpg"},          {"", "jpg"},
        {"image/pngx", "jpg"},
    };
    for (const auto& [type, extension] : cases) EXPECT_EQ(image_extension_for_mime(type), extension) << type;
}

// Pictures being written add to total_bytes but not to files or images. A file named just "gif"
// counts as a cover, while "ab", notes.txt and both names that are not valid UTF-8 are left out of
// every figure.
TEST(RemoteArtworkCache, AScanListsCoversOldestFirstAndCountsPicturesBeingWritten) {
    test::TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* name;
        std::size_t bytes;
        int age_s;
    };
    const File files[] = {
        {"new.png", 10, 1}, {"old.jpg", 20, 30}, {"abc.part-12-1", 5, 0}, {"mid.webp", 40, 10},
        {"notes.txt", 99, 50}, {"gif", 7, 40}, {"ab", 3, 60}, {"\xff\xfe.jpg", 13, 20}, {"\xff.part-9-1", 11, 0},
    };
    for (const auto& f : files) {
        const auto path = dir.path() / f.name;
        // The temporary stream is closed at the end of this statement, before the time is set; a
        // write that came later would replace the chosen age with the present.
        std::ofstream(path) << std::string(f.bytes, 'x');
        fs::last_write_time(path, now - std::chrono::seconds(f.age_s));
    }
    const auto scan = image_cache::scan(dir.path());
    // The sum is 82 bytes: 77 in the four covers and 5 in abc.part-12-1.
    EXPECT_EQ(scan.total_bytes, 10U + 20 + 5 + 40 + 7);
    EXPECT_EQ(scan.files, 4U);
    std::vector<std::string> order;
    for (const auto& image : scan.images) order.push_back(image.path.filename().string());
    // The ages behind this order are 40, 30, 10 and 1 seconds.
    EXPECT_EQ(order, (std::vector<std::string>{"gif", "old.jpg", "mid.webp", "new.png"}));

    const auto missing = image_cache::scan(dir.path() / "absent");
    EXPECT_EQ(missing.total_bytes, 0U);
    EXPECT_EQ(missing.files, 0U);
    EXPECT_TRUE(missing.images.empty());
}

TEST(RemoteArtworkCache, AClearDeletesCoversAndPicturesBeingWrittenAndKeepsEverythingElse) {
    test::TempDir dir;
    const char* const names[] = {"a.jpg", "b.webp", "c.part-7-0", "notes.txt", "\xff\xfe.jpg", "\xff.part-9-1"};
    for (const char* name : names) std::ofstream(dir.path() / name) << "x";

    ASSERT_TRUE(clear_cache_files(dir.path()));
    std::vector<std::string> left;
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    // Bytes compare as unsigned, which puts the \xff names after notes.txt.
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "\xff.part-9-1", "\xff\xfe.jpg"}));

    // A folder that does not exist counts as cleared, not as a failure.
    EXPECT_TRUE(clear_cache_files(dir.path() / "absent"));
}

TEST(RemoteArtworkCache, AFolderWithAPictureNameIsNeitherPrunedNorCleared) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "old.jpg");
    std::ofstream(dir.path() / "new.png") << "xy";
    // An hour's age makes the folder older than new.png, so pruning would come to it first if it
    // counted as a cover.
    fs::last_write_time(dir.path() / "old.jpg", fs::file_time_type::clock::now() - std::chrono::hours(1));

    prune_cache(dir.path(), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "old.jpg"));
    EXPECT_FALSE(fs::exists(dir.path() / "new.png"));

    // Clearing differs from pruning here: pruning passes over the folder without a word, while
    // clearing reports is_a_directory and still leaves the folder in place.
    const auto cleared = clear_cache_files(dir.path());
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error(), std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(dir.path() / "old.jpg"));
}

}  // namespace
}  // namespace larkspin::remote::artwork
