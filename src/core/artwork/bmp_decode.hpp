#pragma once
// Windows bitmaps decoded by the program itself: the image library reads them
// only through a general-purpose loader, which the program never lets run. The
// variants covers come in are read (uncompressed 1, 4, 8, 24 and 32 bits per
// pixel, bottom-up or top-down, OS/2 and Windows headers); anything else is
// refused. Pure; any thread.
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::artwork {

// 8-bit RGB, rows top to bottom.
struct BmpPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// The most bytes a bitmap decode_bmp takes can need: four per pixel at most, and
// its headers and palette. A reader can stop there.
inline constexpr std::uint64_t kBmpMaxPixels = 64ULL * 1024 * 1024;
inline constexpr std::uint64_t kBmpMaxFileBytes = kBmpMaxPixels * 4 + 64 * 1024;

// Every row must lie within the bytes, and a bitmap of more than 64 megapixels
// is refused from its header. A 32-bit bitmap's fourth byte is not read as alpha
// (most writers leave it zero). Fails with a short reason, or with kBmpStopped
// at the next row once `stop` is requested.
tl::expected<BmpPixels, std::string> decode_bmp(std::span<const std::uint8_t> bytes, const std::stop_token& stop = {});

inline constexpr std::string_view kBmpStopped = "bitmap decode stopped";

}  // namespace larkspin::artwork
