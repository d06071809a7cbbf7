#pragma once
// The Ogg Opus identification header ("OpusHead") turned into what a libopus
// multistream decoder needs: the stream layout, the channel mapping in the order
// the framework wants its planes, and the output channel description.
#include <cstdint>
#include <span>
#include <vector>

#include "core/media/channels_desc.hpp"
#include "core/media/error.hpp"

namespace larkspin::audio_format::opus {

struct OpusSetup {
    std::uint8_t channels = 0;
    std::uint16_t pre_skip = 0;        // 48 kHz frames to drop at the start of the stream
    std::int16_t output_gain = 0;      // 1/256 dB
    std::uint8_t family = 0;
    std::uint8_t streams = 0;
    std::uint8_t coupled_streams = 0;
    std::vector<std::uint8_t> mapping;  // one entry per output channel, already reordered
    media::ChannelsDesc layout;
};

// Reads the header from a codec's extra data; refuses what cannot be decoded
// with the fixed "opus: …" texts.
media::Result<OpusSetup> parse_opus_head(std::span<const std::uint8_t> extra_data);

}  // namespace larkspin::audio_format::opus
