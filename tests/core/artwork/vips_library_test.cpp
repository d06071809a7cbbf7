// The image library is opened by the first picture operation, not by the start of
// a process (nor by the thumbnail pool the program makes at start-up, nor by the
// exit's clean-up); and when it cannot be opened, every picture operation fails
// with its own error instead of taking the process down.
#include "core/artwork/image_library.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
        const std::string why = "has no function vips_init";

        const auto thumbnails = thumbnails::generate_thumbnails(picture, tmp, kCoverHash);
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
