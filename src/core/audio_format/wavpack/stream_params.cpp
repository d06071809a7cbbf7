/*
 * Works out the stream's shape from one block, using its header first and then its sub-blocks. The
 * header gives the sample format, the bit depth and usually the rate; sub-blocks can replace the
 * rate and supply a channel count with a speaker mask. The channel layout is settled after the
 * walk, once it is known whether such a sub-block was there.
 */
#include "core/audio_format/wavpack/stream_params.hpp"

#include <array>
#include <bit>
#include <optional>

#include "core/audio_format/wavpack/texts.hpp"

namespace larkspin::audio_format::wavpack {

namespace {

// Indexed by the header's rate index. kRateInSubBlock has no entry here and must be ruled out
// before the lookup.
constexpr std::array<std::uint32_t, 15> kStandardRates = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                                          32000, 44100, 48000, 64000, 88200, 96000, 192000};

struct ChannelInfo {
    std::uint32_t count = 0;
    std::uint32_t mask = 0;
};

std::uint32_t le_bytes(const std::uint8_t* p, std::size_t n) {
    std::uint32_t v = 0;
    // Stops at four bytes, the width of the result. Bytes 44 AC 00 give 0xAC44, which is 44100.
    for (std::size_t i = 0; i < n && i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// The channel-information sub-block comes in a short form (count, then mask) and
// a long form for more than 256 channels (12-bit count minus one, then mask).
std::optional<ChannelInfo> parse_channel_info(const std::uint8_t* data, std::size_t len) {
    // The length tells the forms apart: one count byte plus zero to four mask bytes. A missing
    // mask reads as 0.
    if (len >= 1 && len <= 5) return ChannelInfo{data[0], le_bytes(data + 1, len - 1)};
    if (len == 6 || len == 7) {
        // The count's high four bits sit in the third byte. With data[0] = 3 and a low nibble of 1
        // there, the count is 3 + 256 + 1 = 260.
        std::uint32_t count = (data[0] + 256u * (data[2] & 0x0Fu)) + 1;
        return ChannelInfo{count, le_bytes(data + 3, len - 3)};
    }
    return std::nullopt;
}

media::ChannelsDesc stereo_or_mono(const BlockHeader& header) {
    if (header.block_channels() == 1) return media::ChannelsDesc::positioned(media::kFrontCentre);
    return media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight);
}

}  // namespace

media::Result<StreamShape> describe_stream(const BlockHeader& header, std::span<const std::uint8_t> block) {
    StreamShape shape;
    std::optional<std::uint32_t> rate;
    if (header.rate_index() != kRateInSubBlock) rate = kStandardRates[header.rate_index()];

    auto subs = sub_blocks(block);
    if (!subs) return tl::unexpected(subs.error());
    std::optional<ChannelInfo> info;
    for (const auto& sb : *subs) {
        const std::uint8_t* data = block.data() + sb.data;
        if (sb.id() == sub_block_id::kSampleRate && sb.data_len >= 3) {
            // Takes precedence over the rate from the header's table.
            rate = le_bytes(data, 3);
        } else if (sb.id() == sub_block_id::kChannelInfo) {
            info = parse_channel_info(data, sb.data_len);
        }
    }
    if (!rate) return tl::unexpected(media::Error::decode(text::kNoSampleRate));
    shape.sample_rate = *rate;

    if (info && info->count > kMaxChannels) return tl::unexpected(media::Error::unsupported(text::kImplausibleChannels));
    // For one or two channels the block's own header decides the layout and the mask is ignored.
    if (!info || info->count <= 2) {
        shape.channels = stereo_or_mono(header);
    } else if (info->mask < 0x40000 && static_cast<std::uint32_t>(std::popcount(info->mask)) == info->count) {
        shape.channels = media::ChannelsDesc::positioned(info->mask);
    } else {
        shape.channels = media::ChannelsDesc::discrete_count(info->count);
    }

    std::uint32_t bytes = header.bytes_per_sample();
    if (header.is_float()) {
        shape.sample_format = media::SampleFormat::F32;
    } else {
        constexpr std::array<media::SampleFormat, 4> kInts = {media::SampleFormat::S8, media::SampleFormat::S16,
                                                              media::SampleFormat::S24, media::SampleFormat::S32};
        // Relies on bytes being 1 to 4.
        shape.sample_format = kInts[bytes - 1];
    }
    std::uint32_t container_bits = bytes * 8;
    // The shift counts low bits that carry no information: 3 bytes with a shift of 4 give 20 bits.
    // A shift wider than the container yields 0 instead of wrapping around.
    shape.bits_per_sample = header.shift() > container_bits ? 0 : container_bits - header.shift();
    return shape;
}

}  // namespace larkspin::audio_format::wavpack
