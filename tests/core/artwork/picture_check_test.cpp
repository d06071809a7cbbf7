/*
 * Runs check_picture over whole, truncated, oversized and non-picture bytes, and
 * within_picture_bounds over bare numbers. Each table row carries an optional fault, and an empty
 * one means the input is taken. Inputs come from ready-made hostile files, from images drawn into
 * a temporary folder during the test, and from byte vectors built or edited in memory. Refusals
 * are mostly compared by exact message as well as by fault, so a change of wording in the checker
 * shows up here.
 */
#include "core/artwork/picture_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/hostile_pictures.hpp"
#include "support/image_files.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using artwork::PictureFault;

// A literal passed here becomes a std::string only up to its first zero byte, so the sample text
// must hold none.
std::vector<std::uint8_t> checked_bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The bytes of a JPEG with the dimensions of its frame header replaced.
std::vector<std::uint8_t> jpeg_claiming(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
    // Begins after the two-byte start-of-image marker and goes from segment to segment. The bound
    // on at + 9 keeps the highest index used below, at + 8, inside the vector.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const std::uint8_t marker = jpeg[at + 1];
        // C0 to CF mark frame headers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning). Writing a size into one of those would damage the
        // tables and leave the real dimensions as they were.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Height precedes width, each high byte first, behind the marker, the two-byte length
            // and the precision byte. 65000 is 0xFDE8, so it is written as FD, then E8.
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        // A segment's length counts its own two bytes but not the marker's two, hence the added 2:
        // a length of 16 at offset 2 leads to offset 20.
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    // Marks the running test as failed without leaving it, so the caller still gets the bytes
    // unchanged.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// Every format the check takes, whole, passes with the size its header names;
// a hostile or broken one is refused with what is wrong with it, the bomb and
// the huge claims by their headers alone.
TEST(CheckPicture, TakesWholePicturesOfSaneSizeAndRefusesTheRest) {
    test::TempDir tmp;
    const fs::path set = test::hostile_pictures();
    ASSERT_FALSE(set.empty());
    // Drawn at 320x240 because every accepted case is held to that one size.
    for (const char* name : {"good.webp", "good.gif", "good.bmp"})
        ASSERT_TRUE(test::draw_image(tmp.path() / name, "testsrc=s=320x240")) << name;
    const auto good_jpeg = test::read_file(set / "good.jpg");
    const auto good_png = test::read_file(set / "good.png");

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::optional<PictureFault> fault;  // none: taken, as 320 x 240
        std::string message;
    };
    // The size refusals do not hang on the channel count. Even at one byte a pixel, 65000 x 65000
    // is 4,225,000,000 bytes and 30000 x 30000 is 900,000,000, both above the limit of
    // 536,870,912.
    const std::vector<Case> cases = {
        {"jpeg", good_jpeg, std::nullopt, ""},
        {"png", good_png, std::nullopt, ""},
        {"webp", test::read_file(tmp.path() / "good.webp"), std::nullopt, ""},
        {"gif", test::read_file(tmp.path() / "good.gif"), std::nullopt, ""},
        {"bmp", test::read_file(tmp.path() / "good.bmp"), std::nullopt, ""},
        {"huge claim", test::read_file(set / "huge-claim.png"), PictureFault::Unreadable, "unreadable picture"},
        {"jpeg 65535", test::read_file(set / "jpeg-65535.jpg"), PictureFault::Unreadable,
         "unreadable picture: VipsJpeg: Maximum supported image dimension is 65500 pixels"},
        // Within what the JPEG decoder reads, beyond the bound.
        {"jpeg 65000", jpeg_claiming(good_jpeg, 65000, 65000), PictureFault::TooLarge,
         "image of 65000x65000 exceeds the decode limit of 536870912 bytes"},
        {"bomb", test::read_file(set / "bomb.png"), PictureFault::TooLarge,
         "image of 30000x30000 exceeds the decode limit of 536870912 bytes"},
        {"zero", test::read_file(set / "zero.png"), PictureFault::Unreadable, "unreadable picture"},
        {"jpeg cut", test::read_file(set / "third.jpg"), PictureFault::Unreadable,
         "VipsJpeg: Premature end of input file"},
        {"png cut", std::vector<std::uint8_t>(good_png.begin(), good_png.begin() + good_png.size() / 2),
         PictureFault::Unreadable, ""},
        {"a signature alone", checked_bytes_of("\xFF\xD8\xFF"), PictureFault::Unreadable, ""},
        {"text", checked_bytes_of("[00:01.00] not a picture\n"), PictureFault::NotAPicture,
         "not a PNG, JPEG, GIF, WebP or BMP picture"},
        {"nothing", {}, PictureFault::NotAPicture, "not a PNG, JPEG, GIF, WebP or BMP picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = artwork::check_picture(c.bytes);
        if (!c.fault) {
            ASSERT_TRUE(checked) << checked.error().message;
            EXPECT_EQ(checked->width, 320u);
            EXPECT_EQ(checked->height, 240u);
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().fault, *c.fault) << checked.error().message;
        // An empty message in the table leaves the wording open but still requires that the
        // refusal says something.
        if (!c.message.empty()) {
            EXPECT_EQ(checked.error().message, c.message);
        } else {
            EXPECT_FALSE(checked.error().message.empty());
        }
    }
}

TEST(CheckPicture, ATighterBoundRefusesWhatTheDefaultTakes) {
    const std::string png = test::solid_png(300, 200, {1, 2, 3, 255});
    const std::vector<std::uint8_t> bytes(png.begin(), png.end());
    EXPECT_TRUE(artwork::check_picture(bytes));
    // Only the limit on a side can refuse here: 300 is over 250, while 300 x 200 at 4 bytes a
    // pixel is just 240,000 bytes, far below the byte limit.
    const auto refused = artwork::check_picture(bytes, artwork::PictureBounds{artwork::kDecodeLimitBytes, 250});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().fault, PictureFault::TooLarge);
    EXPECT_EQ(refused.error().message, "image of 300x200 exceeds the limit of 250 pixels a side");
}

// The bound holds for any numbers a header may carry, without overflowing.
TEST(WithinPictureBounds, NoPixelsAndTooManyAreRefused) {
    // With this value on both sides and 8 bytes a pixel, the product is close to 2^67 and does not
    // fit in 64 bits. A plain multiplication would wrap around.
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint64_t width, height, bytes_per_pixel;
        artwork::PictureBounds bounds;
        std::optional<PictureFault> fault;
        std::string message;
    };
    // Limits are inclusive: 1 x kDecodeLimitBytes x 1 passes, while 100 x 100 x 4 = 40,000 fails
    // against 39,999. A pixel size of 0 must not turn a huge claim into 0 bytes. The 101x100 row
    // breaks both the side limit and the limit of 10,000 pixels, and the side is what gets
    // reported.
    const Case cases[] = {
        {1, 1, 4, {}, std::nullopt, ""},
        {0, 5, 3, {}, PictureFault::NoPixels, "image of 0x5 has no pixels"},
        {5, 0, 3, {}, PictureFault::NoPixels, "image of 5x0 has no pixels"},
        // 16384 x 10922 x 3 bytes is the last size under 512 MiB of that width.
        {16384, 10922, 3, {}, std::nullopt, ""},
        {16384, 10923, 3, {}, PictureFault::TooLarge, "image of 16384x10923 exceeds the decode limit of 536870912 bytes"},
        {kMax32, kMax32, 8, {}, PictureFault::TooLarge,
         "image of 4294967295x4294967295 exceeds the decode limit of 536870912 bytes"},
        {kMax32, 1, 0, {}, PictureFault::TooLarge, "image of 4294967295x1 exceeds the decode limit of 536870912 bytes"},
        {1, artwork::kDecodeLimitBytes, 1, {}, std::nullopt, ""},
        {100, 100, 4, {artwork::kDecodeLimitBytes, 100, 10'000}, std::nullopt, ""},
        {101, 100, 4, {artwork::kDecodeLimitBytes, 100, 10'000}, PictureFault::TooLarge,
         "image of 101x100 exceeds the limit of 100 pixels a side"},
        {100, 101, 4, {artwork::kDecodeLimitBytes, 200, 10'000}, PictureFault::TooLarge,
         "image of 100x101 exceeds the limit of 10000 pixels"},
        {100, 100, 4, {39'999}, PictureFault::TooLarge, "image of 100x100 exceeds the decode limit of 39999 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto bounded = artwork::within_picture_bounds(c.width, c.height, c.bytes_per_pixel, c.bounds);
        // Turns the result into an optional fault, so that one comparison covers both outcomes: an
        // accepted size gives nullopt, which must match a row without a fault.
        EXPECT_EQ(bounded ? std::nullopt : std::optional(bounded.error().fault), c.fault);
        if (!bounded) {
            EXPECT_EQ(bounded.error().message, c.message);
        }
    }
}

}  // namespace
}  // namespace larkspin
