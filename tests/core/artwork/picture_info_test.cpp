// Picture headers of files made by ffmpeg in every format a cover comes in,
// read for the size and colours that a FLAC picture block carries.
#include <gtest/gtest.h>

#include "core/artwork/picture_info.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::artwork {
namespace {

struct InfoCase {
    const char* name;
    std::vector<std::string> codec;
    PictureInfo expected;
};

TEST(PictureInfo, EveryCoverFormatTellsItsSizeAndColours) {
    test::TempDir dir;
    // The expected values are width, height, depth and colours. Palette pictures give 256 colours
    // with a depth of 24, not the 8 bits of an index; the others give 0 colours.
    const std::vector<InfoCase> cases = {
        {"rgb.png", {"-pix_fmt", "rgb24"}, {48, 32, 24, 0}},
        {"rgba.png", {"-pix_fmt", "rgba"}, {48, 32, 32, 0}},
        {"grey.png", {"-pix_fmt", "gray"}, {48, 32, 8, 0}},
        {"indexed.png", {"-pix_fmt", "pal8"}, {48, 32, 24, 256}},
        {"photo.jpg", {"-pix_fmt", "yuvj420p"}, {48, 32, 24, 0}},
        {"anim.gif", {}, {48, 32, 24, 256}},
        {"plain.bmp", {"-pix_fmt", "bgr24"}, {48, 32, 24, 0}},
        {"lossy.webp", {"-c:v", "libwebp"}, {48, 32, 24, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / c.name;
        // The testsrc2 source has no end of its own, so the single frame is what lets ffmpeg
        // finish.
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=48x32", "-frames:v", "1"};
        // Placed after the input and before the output name, where ffmpeg applies these options to
        // the output.
        argv.insert(argv.end(), c.codec.begin(), c.codec.end());
        argv.push_back(file.string());
        ASSERT_TRUE(test::run_tool(argv));
        const PictureInfo info = picture_info(test::read_file(file));
        EXPECT_EQ(info.width, c.expected.width);
        EXPECT_EQ(info.height, c.expected.height);
        EXPECT_EQ(info.depth, c.expected.depth);
        EXPECT_EQ(info.colours, c.expected.colours);
    }
}

TEST(PictureInfo, WhatIsNoPictureOrIsCutShortTellsNothing) {
    // The GIF stops after one of its four size bytes, the PNG right before the width in IHDR, and
    // the JPEG inside its first segment, so a known signature alone must not yield partial values.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {'G', 'I', 'F', '8', '9', 'a', 1},
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 16},
        {'h', 'e', 'l', 'l', 'o'},
    };
    for (const auto& bytes : cases) {
        const PictureInfo info = picture_info(bytes);
        // One nonzero field is enough to show in the sum. The byte count printed on failure tells
        // the cases apart, as all five lengths differ.
        EXPECT_EQ(info.width + info.height + info.depth + info.colours, 0u) << bytes.size();
    }
}

}  // namespace
}  // namespace larkspin::artwork
