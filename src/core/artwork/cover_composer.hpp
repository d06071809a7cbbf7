#pragma once
// The 640 x 640 JPEG covers of playlists: a mosaic of up to four pictures, a
// cover from one picture, and the fixed "On Repeat" picture. Each file is named
// by the BLAKE3 hash of its own bytes in the folder the caller names, so the same
// inputs land on the same file and an existing file is not written again.
// Blocking CPU and file work without shared state; any thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::cover {

inline constexpr std::uint32_t kCoverSide = 640;
inline constexpr int kCoverQuality = 85;

// 8-bit RGB, rows top to bottom.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// One picture file: PNG, JPEG, GIF or WebP, known by content (anything else,
// and anything but a regular file, fails), refused before its pixels are decoded
// when its header names dimensions outside within_picture_bounds
// (picture_check.hpp); the failure is the decoder's text. Alpha is dropped, not
// blended; deeper samples become 8-bit.
tl::expected<Picture, std::string> decode_input(const std::filesystem::path& file);
// The same for bytes in memory.
tl::expected<Picture, std::string> decode_bytes(std::span<const std::uint8_t> bytes);

// The centred crop of the cell's aspect, resampled to exactly w x h with Lanczos-3.
tl::expected<Picture, CoreError> resize_cover(const Picture& source, std::uint32_t w, std::uint32_t h);

// Shades the rows from 60 % of the height down towards black (factor about 0.45
// at the last row).
void darken_bottom(std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height);

tl::expected<std::vector<std::uint8_t>, CoreError> encode_jpeg(const std::vector<std::uint8_t>& canvas);

// The first four distinct paths; one that does not decode is logged and left out
// (it still takes its place among the four). Answers the cover hash.
tl::expected<std::string, CoreError> compose_mosaic_cover(const std::vector<std::filesystem::path>& files,
                                                          const std::filesystem::path& cover_folder);
// 1 to 3 pictures as vertical strips, 4 or more as a 2 x 2 grid of the first four.
tl::expected<std::string, CoreError> compose_cover(const std::vector<Picture>& pictures,
                                                   const std::filesystem::path& cover_folder);
tl::expected<std::string, CoreError> compose_single_cover(const Picture& picture,
                                                          const std::filesystem::path& cover_folder);
// The built-in vector picture, not darkened.
tl::expected<std::string, CoreError> render_on_repeat_cover(const std::filesystem::path& cover_folder);

// The built-in vector document of the "On Repeat" cover (500 x 500).
std::string_view on_repeat_svg();

}  // namespace larkspin::cover
