#pragma once
// AAC speaker layouts: the positions a channel configuration or a program
// configuration element describes, in the order the decoder writes channels,
// and the WAVE channel mask they amount to.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/media/channels_desc.hpp"

namespace larkspin::audio_format::aac {

// One WAVE mask bit per channel, in decoding order; 0 for a position the WAVE
// bits cannot name (which makes the layout's mask invalid).
using SpeakerLayout = std::vector<std::uint64_t>;

// Channel configurations 1 to 7; empty for 0 and the reserved values.
SpeakerLayout speaker_layout_for_config(std::uint8_t channel_config);

// A mask that is not 0, lies within the eighteen WAVE positions and has as many
// bits as the layout has channels; nothing otherwise.
std::optional<std::uint64_t> layout_mask(const SpeakerLayout& layout);

// The channel configuration to announce for a channel count when the
// configuration is built from codec parameters: 1-6 as themselves, 8 as 7,
// anything else 0.
std::uint8_t channel_config_for_count(std::size_t channels);

// Mono (front centre) for 1 channel, stereo for 2, discrete otherwise.
media::ChannelsDesc plain_layout(std::size_t channels);

}  // namespace larkspin::audio_format::aac
