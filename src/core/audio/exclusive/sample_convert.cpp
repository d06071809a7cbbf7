/*
 * Writes float samples as packed stream bytes, one loop per integer format and a plain copy for
 * F32. Integer samples are scaled, rounded and clamped, and NaN becomes silence. Only the 16-bit
 * path reads or advances the dither state.
 */
#include "core/audio/exclusive/sample_convert.hpp"

#include <cmath>
#include <cstring>

namespace larkspin::exclusive {

namespace {

// Zero maps to zero here, so the state must start nonzero or the dither vanishes for good.
std::uint32_t xorshift(std::uint32_t& s) noexcept {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

std::int32_t to_s24(float x) noexcept {
    if (std::isnan(x)) return 0;
    // The scale is 2^23: 0.5 gives 4194304, while 1.0 gives 8388608, one past the top, and is
    // clamped to 8388607.
    const double v = std::round(static_cast<double>(x) * 8388608.0);
    if (v < -8388608.0) return -8388608;
    if (v > 8388607.0) return 8388607;
    return static_cast<std::int32_t>(v);
}

std::int32_t to_s16(float x, std::uint32_t& state) noexcept {
    if (std::isnan(x)) return 0;
    const float u = x * 32768.0F;
    double v = 0;
    // A value already on a 16-bit step, digital silence included, passes undithered and leaves the
    // generator alone; infinities end in the clamp.
    if (std::isinf(u) || u == std::trunc(u)) {
        v = u;
    } else {
        const std::uint32_t r1 = xorshift(state);
        const std::uint32_t r2 = xorshift(state);
        constexpr float kScale = 1.0F / 16777216.0F;
        // The difference of two uniform values in [0, 1) is triangular noise within one step
        // either way. Dropping 8 bits leaves 24, which a float holds exactly.
        const float d = static_cast<float>(r1 >> 8) * kScale - static_cast<float>(r2 >> 8) * kScale;
        v = std::round(static_cast<double>(u + d));
    }
    if (v < -32768.0) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<std::int32_t>(v);
}

}  // namespace

void convert_samples(std::span<const float> in, ExclusiveSampleFormat format, std::span<std::uint8_t> out,
                     std::uint32_t& dither_state) noexcept {
    std::uint8_t* p = out.data();
    switch (format) {
        case ExclusiveSampleFormat::F32:
            std::memcpy(p, in.data(), in.size() * 4);
            return;
        case ExclusiveSampleFormat::S24_3LE:
            for (float x : in) {
                const auto v = static_cast<std::uint32_t>(to_s24(x));
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v >> 8);
                p[2] = static_cast<std::uint8_t>(v >> 16);
                p += 3;
            }
            return;
        case ExclusiveSampleFormat::S24_4LE:
            for (float x : in) {
                // The valid bits sit at the top of the container, so the lowest byte is zero: a
                // sample of 1 is stored as 00 01 00 00.
                const auto v = static_cast<std::uint32_t>(to_s24(x)) << 8;
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v >> 8);
                p[2] = static_cast<std::uint8_t>(v >> 16);
                p[3] = static_cast<std::uint8_t>(v >> 24);
                p += 4;
            }
            return;
        case ExclusiveSampleFormat::S16_LE:
            for (float x : in) {
                const auto v = static_cast<std::uint16_t>(to_s16(x, dither_state));
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v >> 8);
                p += 2;
            }
            return;
    }
}

}  // namespace larkspin::exclusive
