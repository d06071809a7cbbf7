// The image check of the set-artwork-from-file commands: only JPEG, PNG and WebP
// by their first bytes; everything else is the coded UnsupportedImage refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/metadata/artwork_pick.hpp"

namespace larkspin::metadata::artwork_pick {
namespace {

// The literal's bytes, its embedded NULs included.
template <std::size_t N>
std::vector<std::uint8_t> bytes(const char (&text)[N]) {
    return {text, text + N - 1};
}

TEST(RequireSupportedImage, OnlyTheThreeKindsPass) {
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, "jpg"},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "png"},
        {bytes("RIFF\x10\0\0\0WEBPVP8 "), "webp"},
        {bytes("RIFF\x10\0\0\0WAVEfmt "), nullptr},
        {bytes("RIFF\x10\0\0\0WEB"), nullptr},
        {{0xFF, 0xD8}, nullptr},
        {bytes("GIF89a"), nullptr},
        {{}, nullptr},
    };
    for (const auto& [input, kind] : cases) {
        auto checked = require_supported_image(input);
        if (kind) {
            ASSERT_TRUE(checked) << kind;
            EXPECT_EQ(*checked, kind);
            continue;
        }
        ASSERT_FALSE(checked) << input.size();
        const auto* shown = checked.error().as<AppError::Shown>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->kind, ErrorCode::UnsupportedImage);
        EXPECT_EQ(shown->message, "unsupported image format (expected jpg/png/webp)");
        EXPECT_TRUE(shown->params.empty());
    }
}

}  // namespace
}  // namespace larkspin::metadata::artwork_pick
