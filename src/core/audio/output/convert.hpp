#pragma once
// Float sample to device sample conversions for both outputs. The shared-mode
// callback truncates toward zero and saturates, with no dither and no rounding.
// The exclusive render loop rounds to nearest (halves away from zero) and adds
// triangular dither to 16-bit output, then packs little-endian bytes for the
// device. A NaN becomes 0 in every integer format.
//
// All functions are noexcept, allocate nothing and are safe on the audio thread.
#include <cstddef>
#include <cstdint>
#include <span>

namespace larkspin::output {

// The float nearest 0.9999999: the ceiling of a positive value in signed 24-bit.
inline constexpr float kS24Clamp = 0.99999988F;

std::int16_t to_s16(float x) noexcept;             // x × 32768
std::uint16_t to_u16(float x) noexcept;            // the s16 value with its top bit flipped
std::int32_t to_s24_in_32(float x) noexcept;       // min(x, kS24Clamp) × 8388608, within the 24-bit range
std::int32_t to_s32(float x) noexcept;             // x × 2147483648
inline double to_f64(float x) noexcept { return static_cast<double>(x); }

// Silence in each integer format.
inline constexpr std::uint16_t kU16Silence = 0x8000;

// Block forms: out.size() must equal in.size().
void convert_block(std::span<const float> in, std::span<float> out) noexcept;
void convert_block(std::span<const float> in, std::span<double> out) noexcept;
void convert_block(std::span<const float> in, std::span<std::int16_t> out) noexcept;
void convert_block(std::span<const float> in, std::span<std::uint16_t> out) noexcept;
void convert_block(std::span<const float> in, std::span<std::int32_t> out, bool s24_clamp) noexcept;  // s32 or s24-in-32

// Writes x × gain into every sample of `block` (volume and headroom, in that order).
void apply_gain(std::span<float> block, float volume, float headroom) noexcept;

// Exclusive-mode forms ------------------------------------------------------------

inline constexpr std::uint32_t kDitherSeed = 0x9E3779B9;

// Triangular dither of one least significant bit each way, from an xorshift32
// generator whose state carries over from sample to sample and call to call.
struct TpdfDither {
    std::uint32_t state = kDitherSeed;
    float next() noexcept;  // steps the generator twice
};

std::int32_t to_s24_rounded(float x) noexcept;                // round(x × 8388608), within the 24-bit range
std::int16_t to_s16_dithered(float x, TpdfDither& d) noexcept;  // whole values pass without drawing dither

// Little-endian packers: `out` holds at least in.size() × the container size.
void pack_f32_le(std::span<const float> in, std::span<std::uint8_t> out) noexcept;
void pack_s24_3le(std::span<const float> in, std::span<std::uint8_t> out) noexcept;  // 3 bytes, rounded
void pack_s24_4le(std::span<const float> in, std::span<std::uint8_t> out) noexcept;  // 24 bits in the top of 4
void pack_s16_le(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither& d) noexcept;

}  // namespace larkspin::output
