#pragma once
// The pictures the program decodes with its own decoders (libjpeg, libpng and
// bmp_decode.hpp), so that the work that meets most covers (a scan's
// thumbnails) never loads the image library. Pure; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

#include <tl/expected.hpp>

#include "core/artwork/picture_check.hpp"
#include "core/artwork/rgba_pixels.hpp"

namespace larkspin::artwork {

// Whether the first bytes name a format decode_rgba reads: JPEG, PNG or a
// bitmap (told as image_signature.hpp tells them).
bool decodes_without_library(std::span<const std::uint8_t> head) noexcept;

// The picture as 8-bit RGBA; none when it is not one of those formats, or a
// JPEG in CMYK (for the image library). Refusals as picture_check.hpp gives
// them: NoPixels and TooLarge from the header, Unreadable with the decoder's
// words. A `stop` asked for ends a JPEG's or a bitmap's decode at its next row,
// Unreadable.
tl::expected<std::optional<RgbaPixels>, PictureRefusal> decode_rgba(std::span<const std::uint8_t> bytes,
                                                                    const PictureBounds& bounds = {},
                                                                    const std::stop_token& stop = {});

}  // namespace larkspin::artwork
