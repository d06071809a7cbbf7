// The program's own decoders of covers: a stop asked for while a JPEG or a
// bitmap decodes ends the decode at its next row, so a thumbnail job never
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

TEST(RgbaDecode, AStopAskedForEndsAJpegOrBitmapDecodeAndNoneAskedForChangesNothing) {
    test::TempDir dir;
    for (const std::string extension : {"jpg", "bmp"}) {
        SCOPED_TRACE(extension);
        const fs::path file = dir.path() / ("cover." + extension);
        const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480 -frames:v 1 '" +
                                 file.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const auto bytes = test::read_file(file);
        std::stop_source source;
        const auto whole = decode_rgba(bytes, {}, source.get_token());
        ASSERT_TRUE(whole && *whole) << (whole ? "not decoded" : whole.error().message);
        EXPECT_EQ((*whole)->width, 640u);
        EXPECT_EQ((*whole)->height, 480u);
        source.request_stop();
        const auto stopped = decode_rgba(bytes, {}, source.get_token());
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().fault, PictureFault::Unreadable);
    }
}

}  // namespace
}  // namespace larkspin::artwork
