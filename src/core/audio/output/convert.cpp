/*
 * Turns float samples into the integer values or raw bytes that output devices take. The
 * convert_block overloads for integers go through converters that share truncate_saturate, while
 * the integer packers use to_s24_rounded or to_s16_dithered and store each result byte by byte.
 * Output spans are not checked against the input's length, so the caller must size them. The only
 * state that outlives a call is the caller's TpdfDither; a fresh one for each block would repeat
 * the same dither sequence.
 */
#include "core/audio/output/convert.hpp"

#include <cmath>
#include <cstring>

namespace larkspin::output {
namespace {

// Truncation toward zero with saturation to [lo, hi]; NaN gives 0. Done in double
// so that 2^31 and its neighbours are exact.
std::int64_t truncate_saturate(double v, std::int64_t lo, std::int64_t hi) noexcept
{
    if (std::isnan(v))
        return 0;
    // The limits are tested before the cast because casting a double outside the integer's range
    // is undefined; infinities end here too.
    if (v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::int16_t to_s16(float x) noexcept
{
    // Full scale is uneven: -1.0 gives exactly -32768, while 1.0 gives 32768 and saturates to
    // 32767.
    return static_cast<std::int16_t>(truncate_saturate(static_cast<double>(x) * 32768.0, -32768, 32767));
}

std::uint16_t to_u16(float x) noexcept
{
    // Flipping the top bit shifts the range up by 32768: -32768 becomes 0 and 32767 becomes 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(to_s16(x)) ^ 0x8000U);
}

std::int32_t to_s24_in_32(float x) noexcept
{
    // The container carries 24 bits: anything below -1.0 would leave the 24-bit
    // range and wrap on the device, so it saturates at -8388608. A NaN passes
    // through the min unchanged and becomes 0 below.
    return static_cast<std::int32_t>(
        truncate_saturate(static_cast<double>(x > kS24Clamp ? kS24Clamp : x) * 8388608.0, -8388608, 8388607));
}

std::int32_t to_s32(float x) noexcept
{
    return static_cast<std::int32_t>(truncate_saturate(static_cast<double>(x) * 2147483648.0, INT32_MIN, INT32_MAX));
}

void convert_block(std::span<const float> in, std::span<float> out) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = in[i];
}

void convert_block(std::span<const float> in, std::span<double> out) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = in[i];
}

void convert_block(std::span<const float> in, std::span<std::int16_t> out) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = to_s16(in[i]);
}

void convert_block(std::span<const float> in, std::span<std::uint16_t> out) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = to_u16(in[i]);
}

void convert_block(std::span<const float> in, std::span<std::int32_t> out, bool s24_clamp) noexcept
{
    if (s24_clamp) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = to_s24_in_32(in[i]);
    } else {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = to_s32(in[i]);
    }
}

void apply_gain(std::span<float> block, float volume, float headroom) noexcept
{
    for (float& x : block)
        x = x * volume * headroom;
}

float TpdfDither::next() noexcept
{
    // A state of 0 would stay 0 through these shifts and yield no dither, so it must never be set
    // to that.
    auto step = [this]() noexcept {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const std::uint32_t r1 = step();
    const std::uint32_t r2 = step();
    constexpr float kScale = 1.0F / 16777216.0F;
    // 24 bits fit a float exactly, so each term lies in [0, 1) and the difference strictly between
    // -1 and 1.
    return static_cast<float>(r1 >> 8) * kScale - static_cast<float>(r2 >> 8) * kScale;
}

std::int32_t to_s24_rounded(float x) noexcept
{
    if (std::isnan(x))
        return 0;
    const double v = std::round(static_cast<double>(x) * 8388608.0);
    if (v < -8388608.0)
        return -8388608;
    if (v > 8388607.0)
        return 8388607;
    return static_cast<std::int32_t>(v);
}

std::int16_t to_s16_dithered(float x, TpdfDither& d) noexcept
{
    if (std::isnan(x))
        return 0;
    // Counted in 16-bit steps: 0.5 gives 16384, already whole, while 0.00001 gives about 0.33,
    // which dither can turn into -1, 0 or 1.
    const float u = x * 32768.0F;
    // Digital silence and exactly representable values stay bit-exact.
    const double v = (std::isinf(u) || u == std::trunc(u)) ? static_cast<double>(u)
                                                           : std::round(static_cast<double>(u + d.next()));
    if (v < -32768.0)
        return -32768;
    if (v > 32767.0)
        return 32767;
    return static_cast<std::int16_t>(v);
}

void pack_f32_le(std::span<const float> in, std::span<std::uint8_t> out) noexcept
{
    // Samples are copied bit for bit, so NaN and values beyond full scale pass through unchanged.
    std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
}

void pack_s24_3le(std::span<const float> in, std::span<std::uint8_t> out) noexcept
{
    std::uint8_t* p = out.data();
    for (float x : in) {
        const auto v = static_cast<std::uint32_t>(to_s24_rounded(x));
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p += 3;
    }
}

void pack_s24_4le(std::span<const float> in, std::span<std::uint8_t> out) noexcept
{
    std::uint8_t* p = out.data();
    for (float x : in) {
        // The shift puts the sample's sign bit at the top of the container and leaves the lowest
        // byte 0: -1 is stored as 00 FF FF FF.
        const auto v = static_cast<std::uint32_t>(to_s24_rounded(x)) << 8;
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p[3] = static_cast<std::uint8_t>(v >> 24);
        p += 4;
    }
}

void pack_s16_le(std::span<const float> in, std::span<std::uint8_t> out, TpdfDither& d) noexcept
{
    std::uint8_t* p = out.data();
    for (float x : in) {
        const auto v = static_cast<std::uint16_t>(to_s16_dithered(x, d));
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p += 2;
    }
}

}  // namespace larkspin::output
