/*
 * Turns a packet of WavPack blocks into planar samples. decode() empties the shared output buffer
 * and hands the packet to decode_packet(), which walks it block by block: check the header, patch
 * a copy if needed, decode into values_, then let write_block() spread the values over the planes.
 * Blocks of a group advance the channel offset, and a final block advances the frame offset and
 * starts over at channel 0. The start trim comes last, when the whole packet has been written.
 */
#include "core/audio_format/wavpack/wavpack_decoder.hpp"

#include <bit>
#include <cstring>
#include <optional>

#include "core/audio_format/wavpack/block_decoder.hpp"
#include "core/audio_format/wavpack/block_header.hpp"
#include "core/audio_format/wavpack/texts.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio_format::wavpack {

namespace {

media::Error decode_error(const char* text) { return media::Error::decode(text); }

// The formats write_block() can store; its default branch writes 32-bit integers, so anything else
// has to be turned away before it is called.
bool is_output_format(media::SampleFormat format) {
    switch (format) {
        case media::SampleFormat::S8:
        case media::SampleFormat::S16:
        case media::SampleFormat::S24:
        case media::SampleFormat::S32:
        case media::SampleFormat::F32: return true;
        default: return false;
    }
}

// Writes byte by byte so the result is little-endian, as the block header requires, whatever the
// host's byte order.
void write_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// What has to change in a block before libwavpack decodes it on its own: 8-bit
// samples are decoded as 16-bit (the values are the same), a channel-information
// sub-block would make libwavpack expect the whole stream's channels in this one
// block, and a block inside a multichannel group is not a group of its own.
struct Patch {
    bool widen_8bit = false;
    // Position of the sub-block's own first byte within the block, not of its data, because the id
    // stored there is what gets changed.
    std::optional<std::size_t> channel_info_at;
    bool close_group = false;
    bool needed() const { return widen_8bit || channel_info_at || close_group; }
};

}  // namespace

const media::CodecInfo& WavpackDecoder::info() {
    static const media::CodecInfo codec{media::codec::kWavpack, "wavpack", "WavPack", {}};
    return codec;
}

WavpackDecoder::WavpackDecoder(media::CodecParams params, media::AudioBuffer buffer, std::size_t channels)
    : params_(std::move(params)), buffer_(std::move(buffer)), channels_(channels) {}

media::Result<std::unique_ptr<media::Decoder>> WavpackDecoder::create(const media::CodecParams& params) {
    if (!params.channels || !params.sample_format || !params.sample_rate)
        return tl::unexpected(media::Error::unsupported(text::kIncompleteParams));
    // A starting size, not a limit: with no value it is 0, and reserve_frames() grows the buffer
    // as packets need it.
    std::size_t capacity = static_cast<std::size_t>(params.max_frames_per_packet.value_or(0));
    media::AudioBuffer buffer(*params.sample_format, *params.sample_rate, *params.channels, capacity);
    std::size_t channels = params.channels->count();
    return std::unique_ptr<media::Decoder>(new WavpackDecoder(params, std::move(buffer), channels));
}

media::Result<const media::AudioBuffer*> WavpackDecoder::decode(const media::Packet& packet) {
    buffer_.set_frames(0);
    if (auto ok = decode_packet(packet); !ok) {
        // decode_packet() may already have set a frame count for groups it wrote before failing;
        // clearing it keeps partial audio from showing through last_decoded().
        buffer_.set_frames(0);
        return tl::unexpected(ok.error());
    }
    return &buffer_;
}

void WavpackDecoder::reserve_frames(std::size_t frames, std::size_t keep) {
    if (frames <= buffer_.capacity()) return;
    // At least doubles, so a packet of many groups does not copy the earlier ones again for each
    // group.
    media::AudioBuffer grown(buffer_.format(), buffer_.rate(), buffer_.channels(), std::max(frames, buffer_.capacity() * 2));
    std::size_t width = media::bytes_per_stored_sample(buffer_.format());
    // Planes lie one after another, each a capacity long.
    auto* dst = reinterpret_cast<std::uint8_t*>(grown.plane<std::uint8_t>(0).data());
    const auto* src = reinterpret_cast<const std::uint8_t*>(buffer_.plane<std::uint8_t>(0).data());
    // Each plane is copied separately because its start depends on the capacity: with 2-byte
    // samples, channel 1 moves from byte 2000 to byte 4000 when the capacity goes from 1000 to
    // 2000. One copy of the whole buffer would misplace every channel but the first.
    for (std::size_t c = 0; c < buffer_.channel_count(); ++c)
        std::memcpy(dst + c * grown.capacity() * width, src + c * buffer_.capacity() * width, keep * width);
    grown.set_frames(keep);
    buffer_ = std::move(grown);
}

// Takes one block's interleaved values_ apart into planes, starting at channel_offset and
// frame_offset. The caller must already have made room for the frames and checked that values_
// holds channels * frames values.
media::Result<void> WavpackDecoder::write_block(std::size_t channel_offset, std::size_t channels,
                                                std::size_t frame_offset, std::size_t frames) {
    std::size_t width = media::bytes_per_stored_sample(buffer_.format());
    auto* base = reinterpret_cast<std::uint8_t*>(buffer_.plane<std::uint8_t>(0).data());
    for (std::size_t j = 0; j < channels; ++j) {
        std::size_t plane = channel_offset + j;
        if (plane >= buffer_.channel_count() || base == nullptr) return tl::unexpected(decode_error(text::kMissingPlane));
        std::uint8_t* dst = base + plane * buffer_.capacity() * width;
        // Starts at this channel's first value; the loops below then step by the block's channel
        // count. In a stereo block, channel 1 reads values 1, 3, 5 and so on.
        const std::int32_t* v = values_.data() + j;
        switch (buffer_.format()) {
            case media::SampleFormat::S8: {
                auto* out = reinterpret_cast<std::int8_t*>(dst) + frame_offset;
                for (std::size_t k = 0; k < frames; ++k) out[k] = static_cast<std::int8_t>(v[k * channels]);
                break;
            }
            case media::SampleFormat::S16: {
                auto* out = reinterpret_cast<std::int16_t*>(dst) + frame_offset;
                for (std::size_t k = 0; k < frames; ++k) out[k] = static_cast<std::int16_t>(v[k * channels]);
                break;
            }
            case media::SampleFormat::F32: {
                auto* out = reinterpret_cast<float*>(dst) + frame_offset;
                // For float streams the integers carry the raw bit pattern of each float, so the
                // bits are reinterpreted and not converted.
                for (std::size_t k = 0; k < frames; ++k) out[k] = std::bit_cast<float>(v[k * channels]);
                break;
            }
            default: {  // S24 in its 32-bit container, and S32: the values unchanged
                auto* out = reinterpret_cast<std::int32_t*>(dst) + frame_offset;
                for (std::size_t k = 0; k < frames; ++k) out[k] = v[k * channels];
                break;
            }
        }
    }
    return {};
}

// Two positions track the output: channel_offset within the open group and frames_written across
// finished groups. For a 6-channel group made of blocks with 2, 1, 1 and 2 channels, the blocks
// start at planes 0, 2, 3 and 4, and the offset must end at 6.
media::Result<void> WavpackDecoder::decode_packet(const media::Packet& packet) {
    const auto& data = packet.data;
    std::size_t pos = 0;
    std::size_t channel_offset = 0;
    std::size_t frames_written = 0;
    std::optional<std::size_t> first_group_frames;
    std::optional<std::uint32_t> group_samples;  // block samples of the open group

    while (pos < data.size()) {
        if (data.size() - pos < kHeaderLen) return tl::unexpected(decode_error(text::kTruncatedPacket));
        auto head = std::span<const std::uint8_t>(data).subspan(pos, kHeaderLen);
        // Checked before the header is parsed, so an oversized block is reported as invalid here
        // and its size is not used to step through the packet.
        if (block_size_field(head) > kMaxBlockSize) return tl::unexpected(decode_error(text::kInvalidBlockHeader));
        auto header = parse_header(head);
        if (!header) return tl::unexpected(header.error());
        // pos never passes the end of the data, so the subtraction cannot wrap, and the subspan
        // below stays inside the packet.
        if (header->whole_size() > data.size() - pos) return tl::unexpected(decode_error(text::kBlockOverrunsPacket));
        // Blocks of one group hold different channels of the same frames, so their lengths must
        // agree. Separate groups may differ, since group_samples is cleared at each final block.
        if (group_samples && *group_samples != header->block_samples)
            return tl::unexpected(decode_error(text::kMixedBlockLengths));
        auto block = std::span<const std::uint8_t>(data).subspan(pos, header->whole_size());

        auto subs = sub_blocks(block);
        if (!subs) return tl::unexpected(subs.error());
        Patch patch;
        for (const auto& sb : *subs)
            if (sb.id() == sub_block_id::kChannelInfo) patch.channel_info_at = sb.start;
        patch.widen_8bit = header->bytes_per_sample() == 1;
        patch.close_group = !header->is_initial() || !header->is_final();

        std::span<const std::uint8_t> to_decode = block;
        if (patch.needed()) {
            // The packet is const, so changes go into a copy; scratch_ is a member so that its
            // storage is reused from block to block.
            scratch_.assign(block.begin(), block.end());
            std::uint32_t flags = header->flags | flag::kInitialBlock | flag::kFinalBlock;
            // The field holds bytes per sample minus one, so 1 stands for 16-bit.
            if (patch.widen_8bit) flags = (flags & ~flag::kBytesPerSample) | 0x1;
            // The flags word sits at byte 24 of the WavPack block header.
            write_le32(scratch_.data() + 24, flags);
            // Clears the id and leaves the other bits of that byte alone. The sub-block keeps its
            // length, so those after it stay where they are.
            if (patch.channel_info_at) scratch_[*patch.channel_info_at] &= static_cast<std::uint8_t>(~sub_block_id::kIdMask);
            to_decode = scratch_;
        }

        auto decoded = decode_block(to_decode, header->block_samples, values_);
        if (!decoded) {
            // The library's detail goes to the log; the caller gets the fixed text.
            log::warn(kLogTarget, warning::kBlockRefused, {{"error", decoded.error()}});
            return tl::unexpected(decode_error(text::kUndecodableBlock));
        }
        std::size_t block_channels = decoded->channels;
        // Guards the copy that follows: values_ must hold exactly one value per channel and frame,
        // and the block's channels must fit into the planes that are left.
        if (decoded->frames != header->block_samples || values_.size() != block_channels * header->block_samples ||
            channel_offset + block_channels > channels_)
            return tl::unexpected(decode_error(text::kLayoutMismatch));
        if (!is_output_format(buffer_.format())) return tl::unexpected(decode_error(text::kUnexpectedSampleFormat));

        if (!group_samples) {
            // The first block of a group makes room for its frames, zero-filled.
            std::size_t total = frames_written + header->block_samples;
            // Must come before the plane pointer is taken, because growing replaces the buffer and
            // its memory.
            reserve_frames(total, frames_written);
            std::size_t width = media::bytes_per_stored_sample(buffer_.format());
            auto* base = reinterpret_cast<std::uint8_t*>(buffer_.plane<std::uint8_t>(0).data());
            // Clears just the new group's range in each plane, after the frames already written.
            // With 4096 frames written and a 4096-frame block, that is frames 4096 to 8191.
            for (std::size_t c = 0; c < buffer_.channel_count(); ++c)
                std::memset(base + (c * buffer_.capacity() + frames_written) * width, 0, header->block_samples * width);
            buffer_.set_frames(total);
            group_samples = header->block_samples;
        }
        if (auto ok = write_block(channel_offset, block_channels, frames_written, header->block_samples); !ok) return ok;

        if (header->is_final()) {
            // A group that ends early would leave channels silent, so it is refused.
            if (channel_offset + block_channels != channels_) return tl::unexpected(decode_error(text::kLayoutMismatch));
            if (!first_group_frames) first_group_frames = header->block_samples;
            frames_written += header->block_samples;
            channel_offset = 0;
            group_samples.reset();
        } else {
            channel_offset += block_channels;
        }
        pos += header->whole_size();
    }

    // Catches a packet that stops inside a group, and an empty packet, which never enters the
    // loop.
    if (group_samples || frames_written == 0) return tl::unexpected(decode_error(text::kLayoutMismatch));
    // A non-zero frames_written means a final block was seen, so first_group_frames is set. The
    // trim is capped at the first group: a trim of 5000 on a 4096-frame group drops 4096 frames.
    std::size_t drop = std::min<std::size_t>(packet.trim_start, *first_group_frames);
    if (drop > 0) buffer_.trim(drop, buffer_.frames());
    return {};
}

}  // namespace larkspin::audio_format::wavpack
