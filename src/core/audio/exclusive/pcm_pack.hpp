#pragma once
// One period of float samples packed into the bytes of an exclusive stream's
// sample format, through the shared conversions. Real-time safe: no allocation.
#include <cstdint>
#include <span>

#include "core/audio/exclusive/sample_format.hpp"
#include "core/audio/output/convert.hpp"

namespace larkspin::exclusive {

// `out` holds at least in.size() × bytes_per_sample(format). `dither` carries the
// 16-bit dither generator between periods.
void pack_pcm(std::span<const float> in, ExclusiveSampleFormat format, std::span<std::uint8_t> out,
              output::TpdfDither& dither) noexcept;

}  // namespace larkspin::exclusive
