/*
 * Maps AAC channel configurations and plain channel counts to speaker positions, WAVE masks and
 * channel descriptions, with functions that share no state.
 */
#include "core/audio_format/aac/channel_layout.hpp"

#include <bit>

namespace larkspin::audio_format::aac {

namespace {
constexpr std::uint64_t kWavePositions = 0x40000;  // the eighteen WAVE channel-mask bits
}

SpeakerLayout speaker_layout_for_config(std::uint8_t channel_config) {
    using namespace media;
    switch (channel_config) {
        case 1: return {kFrontCentre};
        case 2: return {kFrontLeft, kFrontRight};
        case 3: return {kFrontCentre, kFrontLeft, kFrontRight};
        case 4: return {kFrontCentre, kFrontLeft, kFrontRight, kRearCentre};
        case 5: return {kFrontCentre, kFrontLeft, kFrontRight, kRearLeft, kRearRight};
        case 6: return {kFrontCentre, kFrontLeft, kFrontRight, kRearLeft, kRearRight, kLfe};
        case 7: return {kFrontCentre, kFrontLeft, kFrontRight, kSideLeft, kSideRight, kRearLeft, kRearRight, kLfe};
        default: return {};
    }
}

std::optional<std::uint64_t> layout_mask(const SpeakerLayout& layout) {
    std::uint64_t mask = 0;
    for (std::uint64_t bit : layout) mask |= bit;
    // The limit is bit 18, so a mask at or above it holds a position outside bits 0 to 17.
    if (mask == 0 || mask >= kWavePositions) return std::nullopt;
    // A repeated or zero entry adds no bit: left, right, left makes two bits for three channels
    // and is refused. This keeps one mask bit per channel.
    if (static_cast<std::size_t>(std::popcount(mask)) != layout.size()) return std::nullopt;
    return mask;
}

std::uint8_t channel_config_for_count(std::size_t channels) {
    if (channels >= 1 && channels <= 6) return static_cast<std::uint8_t>(channels);
    // Configuration 7 lists eight speakers. A count of seven matches no configuration in the table
    // above and gives 0.
    if (channels == 8) return 7;
    return 0;
}

media::ChannelsDesc plain_layout(std::size_t channels) {
    if (channels == 1) return media::ChannelsDesc::positioned(media::kFrontCentre);
    if (channels == 2) return media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight);
    return media::ChannelsDesc::discrete_count(static_cast<std::uint32_t>(channels));
}

}  // namespace larkspin::audio_format::aac
