// The program's own decoders of covers: a stop asked for while a JPEG, a PNG or
// a bitmap decodes ends the decode at its next row, so a thumbnail job never
// holds the program's exit for a whole large picture.
#include "core/artwork/rgba_decode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stop_token>
#include <string>

#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::artwork {
namespace {

namespace fs = std::filesystem;

TEST(RgbaDecode, AStopAskedForEndsADecodeAndNoneAskedForChangesNothing) {
    test::TempDir dir;
    const fs::path made = dir.path() / "made.png";
    const std::string make_png = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480 -frames:v 1 '" +
                                 made.string() + "'";
    ASSERT_EQ(std::system(make_png.c_str()), 0);
    const auto plain_png = decode_rgba(test::read_file(made), {}, {});
    ASSERT_TRUE(plain_png && *plain_png);
    // An interlaced PNG reads each row once per pass and ends with the same pixels.
    const fs::path interlaced = dir.path() / "interlaced.png";
    ASSERT_EQ(std::system(("convert '" + made.string() + "' -interlace PNG '" + interlaced.string() + "'").c_str()), 0);
    for (const std::string name : {"cover.jpg", "cover.bmp", "cover.png", "interlaced.png"}) {
        SCOPED_TRACE(name);
        const fs::path file = dir.path() / name;
        if (!fs::exists(file)) {
            const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480 -frames:v 1 '" +
                                     file.string() + "'";
            ASSERT_EQ(std::system(make.c_str()), 0);
        }
        const auto bytes = test::read_file(file);
        std::stop_source source;
        const auto whole = decode_rgba(bytes, {}, source.get_token());
        ASSERT_TRUE(whole && *whole) << (whole ? "not decoded" : whole.error().message);
        EXPECT_EQ((*whole)->width, 640u);
        EXPECT_EQ((*whole)->height, 480u);
        if (name.ends_with(".png")) {
            EXPECT_TRUE((*whole)->rgba == (*plain_png)->rgba);
        }
        source.request_stop();
        const auto stopped = decode_rgba(bytes, {}, source.get_token());
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().fault, PictureFault::Unreadable);
    }
}

}  // namespace
}  // namespace larkspin::artwork
