#pragma once
// The sample formats an exclusive stream can carry, with the sizes the wave
// format, the render loop and the probe derive from them.
#include <array>
#include <cstdint>
#include <string_view>

namespace larkspin::exclusive {

enum class ExclusiveSampleFormat : std::uint8_t { F32, S24_3LE, S24_4LE, S16_LE };

// Order in which plain PCM negotiation and the probe try them.
inline constexpr std::array<ExclusiveSampleFormat, 4> kPcmFormats = {
    ExclusiveSampleFormat::F32, ExclusiveSampleFormat::S24_3LE, ExclusiveSampleFormat::S24_4LE,
    ExclusiveSampleFormat::S16_LE};
// DSD over PCM needs 24 valid bits, so only the 24-bit containers are tried.
inline constexpr std::array<ExclusiveSampleFormat, 2> kDopFormats = {ExclusiveSampleFormat::S24_3LE,
                                                                     ExclusiveSampleFormat::S24_4LE};

constexpr std::string_view format_name(ExclusiveSampleFormat f) noexcept {
    switch (f) {
        case ExclusiveSampleFormat::F32: return "F32";
        case ExclusiveSampleFormat::S24_3LE: return "S24_3LE";
        case ExclusiveSampleFormat::S24_4LE: return "S24_4LE";
        case ExclusiveSampleFormat::S16_LE: return "S16_LE";
    }
    return "F32";
}

constexpr std::uint16_t container_bits(ExclusiveSampleFormat f) noexcept {
    switch (f) {
        case ExclusiveSampleFormat::F32: return 32;
        case ExclusiveSampleFormat::S24_3LE: return 24;
        case ExclusiveSampleFormat::S24_4LE: return 32;
        case ExclusiveSampleFormat::S16_LE: return 16;
    }
    return 32;
}

constexpr std::uint16_t valid_bits(ExclusiveSampleFormat f) noexcept {
    switch (f) {
        case ExclusiveSampleFormat::F32: return 32;
        case ExclusiveSampleFormat::S24_3LE:
        case ExclusiveSampleFormat::S24_4LE: return 24;
        case ExclusiveSampleFormat::S16_LE: return 16;
    }
    return 32;
}

constexpr std::uint32_t bytes_per_sample(ExclusiveSampleFormat f) noexcept { return container_bits(f) / 8; }

constexpr bool is_float(ExclusiveSampleFormat f) noexcept { return f == ExclusiveSampleFormat::F32; }

}  // namespace larkspin::exclusive
