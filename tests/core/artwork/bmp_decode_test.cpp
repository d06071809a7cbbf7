// The program's own bitmap reader on bitmaps written by ImageMagick in each
// variant covers come in, compared pixel for pixel with ffmpeg's reading of the
// same files; and the damaged and hostile ones it must refuse.
#include "core/artwork/bmp_decode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stop_token>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::artwork {
namespace {

namespace fs = std::filesystem;

void put_le32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Pictures of 13 x 7 (odd sides, so rows carry padding) in many colours.
constexpr const char* kPlasma = "convert -seed 3 -size 13x7 plasma:fractal ";

class BmpDecode : public ::testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(BmpDecode, EveryCommonVariantReadsAsFfmpegReadsIt) {
    struct Case {
        std::string name;
        std::string options;
    };
    const std::vector<Case> cases = {
        {"rgb24.bmp", "-type TrueColor BMP3:"},
        {"rgb32.bmp", "-type TrueColorAlpha -alpha on BMP:"},
        {"pal8.bmp", "-colors 200 -type Palette -compress none BMP3:"},
        {"pal4.bmp", "-colors 12 -type Palette -compress none BMP3:"},
        {"mono.bmp", "-monochrome BMP3:"},
        {"os2.bmp", "-type TrueColor BMP2:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_.path() / c.name;
        const std::string command = kPlasma + c.options + "'" + file.string() +
                                    "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto decoded = decode_bmp(test::read_file(file));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, 13u);
        EXPECT_EQ(decoded->height, 7u);
        EXPECT_EQ(decoded->rgb, test::decode_rgb(file));
    }
}

TEST_F(BmpDecode, ATopDownBitmapReadsTheSameAsItsBottomUpTwin) {
    const fs::path file = dir_.path() / "up.bmp";
    ASSERT_EQ(std::system((std::string(kPlasma) + "-type TrueColor BMP3:'" + file.string() + "'").c_str()), 0);
    const auto up = test::read_file(file);
    // Rows of 13 pixels take 39 bytes, padded to 40.
    std::vector<std::uint8_t> down(up.begin(), up.begin() + 54);
    for (int row = 6; row >= 0; --row) down.insert(down.end(), up.begin() + 54 + row * 40, up.begin() + 54 + (row + 1) * 40);
    put_le32(down, 22, static_cast<std::uint32_t>(-7));
    const auto a = decode_bmp(up);
    const auto b = decode_bmp(down);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rgb, b->rgb);
}

TEST_F(BmpDecode, DamagedOrHostileBitmapsAreRefused) {
    const fs::path file = dir_.path() / "base.bmp";
    ASSERT_EQ(std::system((std::string(kPlasma) + "-colors 12 -type Palette -compress none BMP3:'" + file.string() + "'").c_str()), 0);
    const auto base = test::read_file(file);
    auto changed = [&](auto edit) {
        auto bytes = base;
        edit(bytes);
        return bytes;
    };
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"cut short", std::vector<std::uint8_t>(base.begin(), base.end() - 5), "cut-short bitmap"},
        {"header only", std::vector<std::uint8_t>(base.begin(), base.begin() + 30), "cut-short bitmap header"},
        {"65536 x 65536", changed([](auto& b) { put_le32(b, 18, 65536); put_le32(b, 22, 65536); }), "bitmap too large"},
        {"no width", changed([](auto& b) { put_le32(b, 18, 0); }), "bitmap without pixels"},
        {"negative width", changed([](auto& b) { put_le32(b, 18, static_cast<std::uint32_t>(-13)); }), "bitmap without pixels"},
        {"run-length coded", changed([](auto& b) { put_le32(b, 30, 2); }), "unsupported bitmap variant"},
        {"16 bits", changed([](auto& b) { b[28] = 16; }), "unsupported bitmap variant"},
        {"two-colour palette", changed([](auto& b) { put_le32(b, 46, 2); }), "bitmap colour outside its palette"},
        {"pixels before the palette", changed([](auto& b) { put_le32(b, 10, 60); }), "bitmap palette overlaps its pixels"},
        {"pixels past the end", changed([](auto& b) { put_le32(b, 10, 0x7fffffff); }), "cut-short bitmap"},
        {"text", {'B', 'M', 'W', ' ', 'c', 'a', 'r', 's'}, "not a bitmap"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_bmp(c.bytes);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error(), c.error) << c.what;
    }
}

// A stop asked for ends the decode before its pixels, and a stop nobody asks
// for changes nothing.
TEST_F(BmpDecode, AStopEndsTheDecodeAtTheNextRow) {
    const fs::path file = dir_.path() / "rgb24.bmp";
    ASSERT_EQ(std::system((std::string(kPlasma) + "-type TrueColor BMP3:'" + file.string() + "'").c_str()), 0);
    const auto bytes = test::read_file(file);
    std::stop_source source;
    ASSERT_TRUE(decode_bmp(bytes, source.get_token()));
    source.request_stop();
    const auto stopped = decode_bmp(bytes, source.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), kBmpStopped);
}

}  // namespace
}  // namespace larkspin::artwork
