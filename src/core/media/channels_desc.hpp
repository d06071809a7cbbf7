#pragma once
// How a decoded buffer or a track describes its channels.
#include <cstdint>
#include <string>
#include <vector>

namespace larkspin::media {

struct ChannelsDesc {
    enum class Kind : std::uint8_t { None, Positioned, Discrete, Ambisonic, Custom };

    Kind kind = Kind::None;
    std::uint64_t mask = 0;            // Positioned: WAVE channel-mask bits (bit 0 front left …)
    std::uint32_t discrete = 0;        // Discrete: channel count
    std::uint32_t ambisonic_order = 0; // Ambisonic: order k, (k + 1)^2 channels
    std::vector<std::string> labels;   // Custom

    static ChannelsDesc positioned(std::uint64_t mask) { return {Kind::Positioned, mask, 0, 0, {}}; }
    static ChannelsDesc discrete_count(std::uint32_t n) { return {Kind::Discrete, 0, n, 0, {}}; }

    std::size_t count() const;
    bool operator==(const ChannelsDesc&) const = default;
};

// WAVE channel-mask bits used by readers and decoders.
inline constexpr std::uint64_t kFrontLeft = 0x1;
inline constexpr std::uint64_t kFrontRight = 0x2;
inline constexpr std::uint64_t kFrontCentre = 0x4;
inline constexpr std::uint64_t kLfe = 0x8;
inline constexpr std::uint64_t kRearLeft = 0x10;
inline constexpr std::uint64_t kRearRight = 0x20;
inline constexpr std::uint64_t kRearCentre = 0x100;
inline constexpr std::uint64_t kSideLeft = 0x200;
inline constexpr std::uint64_t kSideRight = 0x400;
// The second low-frequency effects channel has no WAVE bit; it keeps the
// decoder library's own bit, so its native channel order still holds.
inline constexpr std::uint64_t kLfe2 = 0x800000000;

}  // namespace larkspin::media
