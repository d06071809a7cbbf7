#pragma once
// Scaling a picture with a separable Lanczos3 convolution (sinc(x)·sinc(x/3),
// support 3, widened by the factor when shrinking, as convolution resamplers
// do), filtered with its colour multiplied by its alpha so that transparent
// pixels lend no colour to their neighbours. Pure; any thread. A large cover
// takes a good part of a second of one core to scale, and more on a loaded
// machine at the thumbnail workers' low priority, so both steps look at a stop
// between rows and give up there.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/artwork/rgba_pixels.hpp"

namespace larkspin::artwork {

// Multiplies each pixel's colour by its alpha, in place (rounded to 8 bits).
// False when `stop` came first: the pixels are then partly multiplied.
bool premultiply_alpha(RgbaPixels& pixels, const std::stop_token& stop = {}) noexcept;

// The premultiplied picture scaled to exactly width x height (both at least
// one; the aspect is the caller's), the alpha divided out again and then
// dropped: 8-bit RGB, rows top to bottom. A source without pixels gives black.
// None when `stop` came first.
std::optional<std::vector<std::uint8_t>> scale_premultiplied_to_rgb(const RgbaPixels& premultiplied,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    const std::stop_token& stop = {});

}  // namespace larkspin::artwork
