#include "core/artwork/image_signature.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace larkspin {
namespace {

using artwork::ImageFormat;
using namespace std::string_literals;

TEST(ImageSignature, OnlyTheFourPictureSignaturesCount) {
    const std::pair<std::string, std::optional<ImageFormat>> cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8), ImageFormat::Png},
        {std::string("\xff\xd8\xff\xe0", 4), ImageFormat::Jpeg},
        {"GIF87a", ImageFormat::Gif},
        {"GIF89a\x01", ImageFormat::Gif},
        {"RIFF\x10\x00\x00\x00WEBPVP8 "s, ImageFormat::Webp},
        {std::string("\x89PNG\r\n\x1a", 7), std::nullopt},  // cut short
        {std::string("\xff\xd8", 2), std::nullopt},
        {"RIFF\x10\x00\x00\x00WAVEfmt "s, std::nullopt},
        {"RIFF1234WEB", std::nullopt},
        {"GIF88a", std::nullopt},
        {"<!doctype html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [bytes, format] : cases) {
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(artwork::image_format_by_signature(data), format) << bytes;
    }
}

// The extension a fetched cover is stored under: a GIF, a cut-short signature or
// another RIFF kind is not stored at all.
TEST(ImageSignature, StoredCoverExtensions) {
    const std::pair<std::string, std::optional<std::string_view>> cases[] = {
        {std::string("\xff\xd8\xff", 3), "jpg"},
        {std::string("\x89PNG\r\n\x1a\n", 8), "png"},
        {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "webp"},
        {std::string("\x89PNG\r\n\x1a", 7), std::nullopt},
        {"RIFF\x10\x00\x00\x00WAVEfmt "s, std::nullopt},
        {"GIF89a\x01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [bytes, extension] : cases) {
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(artwork::image_extension_for_bytes(data), extension) << bytes;
    }
}

TEST(ImageSignature, TiffInEitherByteOrderClassicOrBig) {
    const std::pair<std::string, bool> cases[] = {
        {"II*\0\x08\0\0\0"s, true},    // little-endian, 42
        {"MM\0*\0\0\0\x08"s, true},    // big-endian, 42
        {"II+\0\x08\0\0\0"s, true},    // BigTIFF
        {"MM\0+"s, true},
        {"II*"s, false},                // cut short
        {"IIxx"s, false},
        {"MM*\0"s, false},             // the version in the other byte order
        {"II\0*"s, false},
    };
    for (const auto& [bytes, tiff] : cases) {
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(artwork::has_tiff_header(data), tiff) << bytes;
        EXPECT_FALSE(artwork::image_format_by_signature(data)) << bytes;
    }
}

}  // namespace
}  // namespace larkspin
