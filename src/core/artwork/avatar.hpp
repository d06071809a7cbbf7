#pragma once
// The profile picture maker: any PNG, JPEG, GIF or WebP image becomes a 256 x 256
// PNG with 8-bit RGBA, cut from the centred square of the picture. Blocking CPU
// work; callers run it off the asynchronous runtime.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::artwork {

enum class AvatarError : std::uint8_t { TooLarge, Unsupported, Unreadable };

// "too-large", "unsupported", "unreadable".
std::string_view avatar_error_word(AvatarError error);

// A square picture as rows of 8-bit RGBA pixels (side x side x 4 bytes).
struct RgbaSquare {
    int side = 0;
    std::vector<std::uint8_t> pixels;
};

// Input over 20 MiB, more than 10,000 pixels on a side, more than 50,000,000
// pixels or more than 200,000,000 decoded bytes: TooLarge (checked from the
// header, before the pixels are decoded). A format other than the four, by
// content: Unsupported. Anything that fails to decode, scale or encode:
// Unreadable. The orientation recorded in the file is applied.
tl::expected<std::vector<std::uint8_t>, AvatarError> avatar_from_image_bytes(std::span<const std::uint8_t> bytes);

// The square scaled to 256 x 256 (Lanczos3, colour premultiplied by alpha while
// filtering) and encoded as PNG. A square without pixels, or with fewer bytes
// than its side needs: Unreadable.
tl::expected<std::vector<std::uint8_t>, AvatarError> encode_avatar(const RgbaSquare& square);

}  // namespace larkspin::artwork
