#pragma once
// Turning float samples into an exclusive stream's integer or float bytes, with
// triangular dither for 16-bit output. Real-time safe: no allocation.
#include <cstdint>
#include <span>

#include "core/audio/exclusive/sample_format.hpp"

namespace larkspin::exclusive {

inline constexpr std::uint32_t kDitherSeed = 0x9E3779B9;

// Writes in.size() samples of `format` into `out` (at least in.size() × bytes per
// sample). `dither_state` carries the 16-bit dither generator between calls.
void convert_samples(std::span<const float> in, ExclusiveSampleFormat format, std::span<std::uint8_t> out,
                     std::uint32_t& dither_state) noexcept;

}  // namespace larkspin::exclusive
