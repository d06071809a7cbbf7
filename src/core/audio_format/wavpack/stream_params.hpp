#pragma once
// The stream's shape as the first block with audio declares it: sample rate,
// channels, sample format and bits per sample.
#include <cstdint>
#include <span>

#include "core/audio_format/wavpack/block_header.hpp"
#include "core/media/channels_desc.hpp"
#include "core/media/sample_format.hpp"

namespace larkspin::audio_format::wavpack {

struct StreamShape {
    std::uint32_t sample_rate = 0;
    media::ChannelsDesc channels;
    media::SampleFormat sample_format = media::SampleFormat::S16;
    std::uint32_t bits_per_sample = 0;
};

inline constexpr std::uint32_t kMaxChannels = 32;

// `block` is the whole first audio block, header included. Fails with the
// sub-block walk's errors, "implausible channel count" or a missing sample rate.
media::Result<StreamShape> describe_stream(const BlockHeader& header, std::span<const std::uint8_t> block);

}  // namespace larkspin::audio_format::wavpack
