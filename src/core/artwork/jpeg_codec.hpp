#pragma once
// JPEG pictures read and written by libjpeg, without the image library: the
// thumbnails of JPEG covers, which are most of the covers a scan finds, are made
// without loading that library and the hundred libraries it brings. Pure; any
// thread.
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/artwork/picture_check.hpp"
#include "core/artwork/rgba_pixels.hpp"

namespace larkspin::artwork {

// The picture as 8-bit RGBA (grey spread to RGB, alpha opaque); none for a CMYK
// or YCCK picture, whose colours only the image library's profiles convert.
// Refused past `bounds` from its header (NoPixels, TooLarge), and Unreadable
// when the decoder fails or the picture ends before its last row; the
// decoder's other warnings (stray bytes between segments, which many taggers
// leave) are let pass. A `stop` asked for ends the decode at the next row,
// Unreadable.
tl::expected<std::optional<RgbaPixels>, PictureRefusal> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                                    const PictureBounds& bounds = {},
                                                                    const std::stop_token& stop = {});

// width x height pixels of 8-bit RGB, rows top to bottom, as a baseline JPEG of
// `quality` with no metadata; or the encoder's words.
tl::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(std::span<const std::uint8_t> rgb,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 int quality);

}  // namespace larkspin::artwork
