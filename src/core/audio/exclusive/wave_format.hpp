#pragma once
// The description of one stream shape handed to a device: the fields of an
// extensible wave format (40 bytes when serialised), or of the plain 18-byte form
// when the format tag is 1 or 3.
#include <array>
#include <cstdint>

#include "core/audio/exclusive/sample_format.hpp"

namespace larkspin::exclusive {

enum class SubFormat : std::uint8_t { Pcm, IeeeFloat };

inline constexpr std::uint16_t kFormatTagPcm = 1;
inline constexpr std::uint16_t kFormatTagIeeeFloat = 3;
inline constexpr std::uint16_t kFormatTagExtensible = 0xFFFE;

struct WaveFormat {
    std::uint16_t format_tag = kFormatTagExtensible;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t avg_bytes_per_sec = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint16_t cb_size = 22;
    std::uint16_t valid_bits = 0;
    std::uint32_t channel_mask = 0;
    SubFormat sub_format = SubFormat::Pcm;

    bool operator==(const WaveFormat&) const = default;
};

namespace session {

// The extensible form of one shape in one sample format, its channel mask from
// the default layout of `channels`.
WaveFormat wave_format(ExclusiveSampleFormat format, std::uint32_t sample_rate, std::uint16_t channels);

}  // namespace session

// The little-endian bytes of the extensible form (40 bytes).
std::array<std::uint8_t, 40> to_bytes(const WaveFormat& format);

// Whether two shapes describe the same stream for the probe-versus-request check:
// channel count, rate, container bits, extension size, valid bits and mask.
bool same_shape(const WaveFormat& a, const WaveFormat& b) noexcept;

}  // namespace larkspin::exclusive
