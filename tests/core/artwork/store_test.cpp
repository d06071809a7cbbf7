/*
 * Stores artwork bytes in temporary folders and checks what is left on disk. The returned value is
 * the BLAKE3 hash of the bytes in hex, and it also names the file, so equal bytes meet the same
 * file again. The third argument asks for thumbnails; a refused or failed store returns no hash.
 */
#include "core/artwork/store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/hash/blake3.hpp"
#include "support/byte_files.hpp"
#include "support/log_capture.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using artwork::metadata::store_artwork_bytes;

std::vector<std::uint8_t> png_bytes(int side) {
    const std::string png = test::solid_png(side, side, {120, 30, 200, 255});
    return {png.begin(), png.end()};
}

std::size_t files_in(const fs::path& folder) {
    // A directory_iterator on an absent folder would throw, so such a folder counts as empty.
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ArtworkStore, StoresOneToFourMebibytesUnderTheHashWithJpg) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "new" / "metadata_artwork";  // made on demand
    struct Case {
        std::size_t size;
        bool stored;
    };
    // The upper limit is inclusive: 4 x 1,048,576 = 4,194,304 bytes are stored and one byte more
    // is refused.
    const Case cases[] = {{0, false}, {1, true}, {4'194'304, true}, {4'194'305, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<std::uint8_t> bytes(c.size, static_cast<std::uint8_t>(c.size % 251));
        const auto hash = store_artwork_bytes(bytes, folder, false);
        EXPECT_EQ(hash.has_value(), c.stored);
        if (hash) {
            EXPECT_EQ(*hash, blake3::hex(blake3::hash(bytes)));
            EXPECT_EQ(test::read_file(folder / (*hash + ".jpg")), bytes);
        }
    }
    // Two of the four sizes are stored, and the refused ones leave no file behind.
    EXPECT_EQ(files_in(folder), 2U);
}

TEST(ArtworkStore, TheSameBytesTwiceKeepOneFileAndItsFirstWrite) {
    test::TempDir dir;
    const auto png = png_bytes(40);
    const auto first = store_artwork_bytes(png, dir.path(), false);
    ASSERT_TRUE(first);
    const fs::path file = dir.path() / (*first + ".jpg");  // PNG content, "jpg" name
    // Set back by an hour so that a second write would show as a newer time, however coarse the
    // file system's clock.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(file, old_time);
    EXPECT_EQ(store_artwork_bytes(png, dir.path(), false), first);
    EXPECT_EQ(fs::last_write_time(file), old_time);
    EXPECT_EQ(files_in(dir.path()), 1U);
}

TEST(ArtworkStore, ThumbnailsFollowWhenAskedFor) {
    test::TempDir dir;
    const auto hash = store_artwork_bytes(png_bytes(200), dir.path(), true);
    ASSERT_TRUE(hash);
    // Polls because the thumbnails may appear after the store call has returned.
    EXPECT_TRUE(test::wait_until([&] {
        return fs::exists(dir.path() / (*hash + "_1x.jpg")) && fs::exists(dir.path() / (*hash + "_2x.jpg"));
    }));
}

TEST(ArtworkStore, AFailedWriteIsLoggedAndGivesNothing) {
    test::TempDir dir;
    // A regular file stands where a parent folder is needed, so the artwork folder cannot be
    // created.
    std::ofstream(dir.path() / "file") << "x";
    auto& log = test::LogCapture::instance();
    // Other tests may have logged the same text to this shared capture, so only the increase
    // counts.
    const auto before = log.count("metadata artwork write failed");
    EXPECT_FALSE(store_artwork_bytes(png_bytes(4), dir.path() / "file" / "art", true));
    EXPECT_EQ(log.count("metadata artwork write failed"), before + 1);
    EXPECT_NE(log.text().find("err="), std::string::npos);
}

}  // namespace
}  // namespace larkspin
