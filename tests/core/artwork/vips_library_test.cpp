// The image library is opened by the first picture operation, not by the start of
// a process (nor by the thumbnail pool the program makes at start-up, nor by the
// exit's clean-up); and when it cannot be opened, every picture operation fails
// with its own error instead of taking the process down.
#include "core/artwork/image_library.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/artwork/avatar.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/artwork/cover_preview.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/artwork/thumbnail_workers.hpp"
#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/in_child.hpp"
#include "support/png_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCoverHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The first shared library this process has mapped whose file name starts with
// `name`; empty when there is none.
fs::path mapped_library(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const fs::path file = line.substr(slash);
        if (file.filename().string().starts_with(name)) return file;
    }
    return {};
}

bool mapped(std::string_view name) { return !mapped_library(name).empty(); }

std::span<const std::uint8_t> span_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ImageLibrary, IsOpenedByTheFirstPictureOperationAndNotBefore) {
    test::in_child([](const fs::path&) {
        EXPECT_FALSE(mapped("libvips"));
        { thumbnails::ThumbnailWorkers workers; }
        artwork::shut_down_image_library();
        EXPECT_FALSE(mapped("libvips")) << "the thumbnail pool and the exit's clean-up open nothing";
        EXPECT_EQ(artwork::avatar_from_image_bytes(span_of("plain text")).error(), artwork::AvatarError::Unsupported);
        EXPECT_FALSE(mapped("libvips")) << "bytes refused by their signature never reach the library";

        const auto avatar = artwork::avatar_from_image_bytes(span_of(test::solid_png(8, 8, {10, 20, 30, 255})));
        EXPECT_TRUE(avatar) << artwork::avatar_error_word(avatar.error());
        EXPECT_TRUE(mapped("libvips"));
        artwork::shut_down_image_library();
    });
}

std::vector<std::string> environment_now() {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) entries.emplace_back(*e);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Starting the library changes no environment variable: a setenv on the picture
// worker that starts it would race every other thread's getenv and the
// environment that child processes are started with.
TEST(ImageLibrary, StartingItLeavesTheEnvironmentAsItWas) {
    test::in_child([](const fs::path&) {
        const auto before = environment_now();
        const auto avatar = artwork::avatar_from_image_bytes(span_of(test::solid_png(8, 8, {10, 20, 30, 255})));
        ASSERT_TRUE(avatar) << artwork::avatar_error_word(avatar.error());
        ASSERT_TRUE(mapped("libvips"));
        const auto after = environment_now();
        std::vector<std::string> changed;
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(changed));
        EXPECT_TRUE(changed.empty()) << "added or removed: " << testing::PrintToString(changed);
        artwork::shut_down_image_library();
    });
}

// The thumbnails of JPEG, PNG and bitmap covers (almost every cover a scan
// finds) are made without the library, whatever layout the picture's pixels
// have, and look as the picture does; pictures cut short are refused all the
// same. The library opens for a GIF, which only it reads.
TEST(ImageLibrary, ThumbnailsOfJpegPngAndBitmapCoversLeaveItUnopened) {
    test::in_child([](const fs::path& tmp) {
        struct Case {
            const char* file;
            std::string source;  // drawn by ffmpeg
            std::array<int, 3> rgb;
        };
        const Case cases[] = {
            {"colour.jpg", "color=c=0x3060c0:s=90x60", {0x30, 0x60, 0xc0}},
            {"full-chroma.jpg", "color=c=0xc04020:s=700x500,format=yuvj444p", {0xc0, 0x40, 0x20}},
            {"grey.jpg", "color=c=0x909090:s=33x77,format=gray", {0x90, 0x90, 0x90}},
            {"two-pixel.jpg", "color=c=0x20c060:s=2x2", {0x20, 0xc0, 0x60}},
            // Half transparent: the colour comes back whole once the alpha is divided out.
            {"half-alpha.png", "color=c=0x20a040@0.5:s=50x50,format=rgba", {0x20, 0xa0, 0x40}},
            {"deep.png", "color=c=0x3060c0:s=40x20,format=rgb48be", {0x30, 0x60, 0xc0}},
            {"palette.png", "color=c=0x2448aa:s=40x20,scale=sws_dither=none,format=pal8", {0x24, 0x48, 0xaa}},
            {"grey-alpha.png", "color=c=0x707070:s=20x40,format=ya8", {0x70, 0x70, 0x70}},
            {"bitmap.bmp", "color=c=0xa03060:s=17x9", {0xa0, 0x30, 0x60}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            const fs::path source = tmp / c.file;
            ASSERT_TRUE(test::draw_image(source, c.source));
            const std::string hash = source.stem().string();
            const auto made = thumbnails::generate_thumbnails(source, tmp, hash);
            ASSERT_TRUE(made) << made.error();
            for (const int side : {64, 128}) {
                const fs::path thumbnail = tmp / (hash + (side == 64 ? "_1x" : "_2x") + ".jpg");
                test::JpegHeader header;
                ASSERT_TRUE(test::read_jpeg_header(test::read_file(thumbnail), header));
                EXPECT_EQ(header.width, side);
                EXPECT_EQ(header.height, side);
                EXPECT_EQ(header.components, 3);
                const auto rgb = test::decode_rgb(thumbnail);
                ASSERT_EQ(rgb.size(), static_cast<std::size_t>(side * side * 3));
                for (const std::size_t at : {std::size_t{0}, (rgb.size() / 6) * 3, rgb.size() - 3})
                    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(rgb[at + k], c.rgb[k], 6) << side << " at " << at;
            }
        }

        ASSERT_TRUE(test::draw_image(tmp / "whole.jpg", "testsrc=s=200x100"));
        ASSERT_TRUE(test::draw_image(tmp / "whole.png", "testsrc=s=200x100"));
        const auto whole_jpeg = test::read_file(tmp / "whole.jpg");
        const auto whole_png = test::read_file(tmp / "whole.png");
        const struct {
            const char* file;
            std::vector<std::uint8_t> bytes;
        } cut_short[] = {
            {"cut.jpg", {whole_jpeg.begin(), whole_jpeg.begin() + static_cast<std::ptrdiff_t>(whole_jpeg.size() / 2)}},
            {"no-end.jpg", {whole_jpeg.begin(), whole_jpeg.end() - 2}},
            {"cut.png", {whole_png.begin(), whole_png.begin() + static_cast<std::ptrdiff_t>(whole_png.size() / 2)}},
        };
        for (const auto& c : cut_short) {
            SCOPED_TRACE(c.file);
            const fs::path source = tmp / c.file;
            test::write_file(source, c.bytes);
            const auto made = thumbnails::generate_thumbnails(source, tmp, "cut");
            ASSERT_FALSE(made);
            EXPECT_NE(made.error().find("cannot decode " + source.string()), std::string::npos) << made.error();
            EXPECT_FALSE(fs::exists(tmp / "cut_1x.jpg"));
        }
        EXPECT_FALSE(mapped("libvips"));

        std::ofstream(tmp / "tiny.gif", std::ios::binary) << test::tiny_gif();
        const auto gif = thumbnails::generate_thumbnails(tmp / "tiny.gif", tmp, "tiny");
        EXPECT_TRUE(gif) << gif.error();
        EXPECT_TRUE(mapped("libvips"));
        artwork::shut_down_image_library();
    });
}

// A library of the right file name without the functions (a copy of zlib found
// first on the search path) stands for a damaged or mismatched installation.
TEST(ImageLibrary, WhenItCannotBeOpenedEveryPictureOperationSaysWhy) {
    const fs::path zlib = mapped_library("libz.so");
    ASSERT_FALSE(zlib.empty());
    test::TempDir fake;
    fs::copy_file(zlib, fake.path() / std::string(artwork::image_library_file()));
    test::ScopedEnv search("LD_LIBRARY_PATH", fake.path().string());
    test::in_child([](const fs::path& tmp) {
        const std::string png = test::solid_png(8, 8, {10, 20, 30, 255});
        const auto picture = tmp / "p.png";
        std::ofstream(picture, std::ios::binary) << png;
        // Only the library reads a GIF; a PNG's thumbnails need it not.
        const auto gif = tmp / "p.gif";
        std::ofstream(gif, std::ios::binary) << test::tiny_gif();
        const std::string why = "has no function vips_init";

        const auto thumbnails = thumbnails::generate_thumbnails(gif, tmp, kCoverHash);
        ASSERT_FALSE(thumbnails);
        EXPECT_NE(thumbnails.error().find(why), std::string::npos) << thumbnails.error();
        const auto decoded = cover::decode_input(picture);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find(why), std::string::npos) << decoded.error();
        const auto drawn = cover::render_on_repeat_cover(tmp);
        ASSERT_FALSE(drawn);
        EXPECT_NE(drawn.error().to_string().find(why), std::string::npos) << drawn.error().to_string();
        const auto encoded = cover::encode_jpeg(std::vector<std::uint8_t>(640 * 640 * 3, 0));
        ASSERT_FALSE(encoded);
        EXPECT_NE(encoded.error().to_string().find(why), std::string::npos) << encoded.error().to_string();
        const auto preview = artwork::square_jpeg_preview(span_of(png), 64, 80);
        ASSERT_FALSE(preview);
        EXPECT_NE(preview.error().message.find(why), std::string::npos) << preview.error().message;
        const auto avatar = artwork::avatar_from_image_bytes(span_of(png));
        ASSERT_FALSE(avatar);
        EXPECT_EQ(avatar.error(), artwork::AvatarError::Unreadable);
        artwork::shut_down_image_library();
    });
}

}  // namespace
}  // namespace larkspin
