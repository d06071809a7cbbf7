#pragma once
// PNG pictures read by libpng, without the image library (see jpeg_codec.hpp).
// Pure; any thread.
#include <cstdint>
#include <span>
#include <stop_token>

#include <tl/expected.hpp>

#include "core/artwork/picture_check.hpp"
#include "core/artwork/rgba_pixels.hpp"

namespace larkspin::artwork {

// The picture as 8-bit RGBA: palettes and grey spread to RGB, a transparent
// colour made alpha, 16-bit samples cut to their high byte, no gamma applied.
// Refused past `bounds` from its header (NoPixels, TooLarge), and Unreadable
// when the decoder fails: a damaged chunk, or bytes that end before the
// picture's end. A stop asked for ends the decode at its next row, as
// Unreadable (the caller tells the two apart by the token).
tl::expected<RgbaPixels, PictureRefusal> decode_png(std::span<const std::uint8_t> bytes,
                                                   const PictureBounds& bounds = {}, const std::stop_token& stop = {});

}  // namespace larkspin::artwork
