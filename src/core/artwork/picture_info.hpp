#pragma once
// The size and colour layout of a picture, read from its header alone (nothing
// is decoded): what a FLAC picture block carries beside the picture's bytes.
// Pure; any thread.
#include <cstdint>
#include <span>

namespace larkspin::artwork {

struct PictureInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;   // bits per pixel
    std::uint32_t colours = 0; // entries of the palette of an indexed picture, 0 for others
};

// PNG, JPEG, GIF, BMP and WebP headers; all four zero for bytes that are none of
// these or whose header is cut short.
PictureInfo picture_info(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace larkspin::artwork
