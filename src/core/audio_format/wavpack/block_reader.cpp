/*
 * Cuts the source into blocks and joins them into packets. read_packet() takes the pending block
 * first, then calls read_block() until a block with the final flag closes the group. An empty
 * optional means the end of the stream, while an error means a failed read or a refused header.
 */
#include "core/audio_format/wavpack/block_reader.hpp"

#include <array>

#include "core/audio_format/wavpack/texts.hpp"
#include "core/logging/log.hpp"
#include "core/media/claimed_read.hpp"

namespace larkspin::audio_format::wavpack {

media::Result<std::optional<WavpackBlock>> read_block(media::MediaSource& source) {
    std::array<std::uint8_t, kHeaderLen> head{};
    if (auto got = source.read_exact(head); !got) {
        // A partial header counts as the end too, without a warning.
        if (got.error().is_unexpected_eof()) return std::nullopt;
        return tl::unexpected(got.error());
    }
    if (!has_marker(head)) return std::nullopt;
    if (block_size_field(head) > kMaxBlockSize) return tl::unexpected(media::Error::decode(text::kInvalidBlockHeader));
    auto header = parse_header(head);
    if (!header) return tl::unexpected(header.error());

    WavpackBlock block{*header, std::vector<std::uint8_t>(head.begin(), head.end())};
    // The header bytes are already in block.bytes. A size field of 1000 makes 1008 bytes in all,
    // so 976 are still to be read; the minimum of 24 accepted by parse_header() gives 0 and keeps
    // the subtraction from wrapping.
    if (auto got = media::append_exact(source, block.bytes, header->whole_size() - kHeaderLen); !got) {
        if (!got.error().is_unexpected_eof()) return tl::unexpected(got.error());
        log::warn(kLogTarget, warning::kEndsInsideBlock);
        return std::nullopt;
    }
    return block;
}

media::Result<std::optional<PacketData>> read_packet(media::MediaSource& source, std::optional<WavpackBlock>& pending) {
    std::optional<WavpackBlock> first;
    while (!first) {
        if (pending) {
            first = std::move(pending);
            // A moved-from optional still counts as filled, so without the reset the next call
            // would take the emptied block again.
            pending.reset();
        } else {
            auto block = read_block(source);
            if (!block) return tl::unexpected(block.error());
            if (!*block) return std::nullopt;
            first = std::move(*block);
        }
        if (first->header.block_samples == 0) first.reset();
    }

    PacketData packet{first->header.block_index, first->header.block_samples, std::move(first->bytes)};
    bool final = first->header.is_final();
    while (!final) {
        auto block = read_block(source);
        if (!block) return tl::unexpected(block.error());
        if (!*block) {
            log::warn(kLogTarget, warning::kEndsInsidePacket);
            return std::nullopt;
        }
        // The final flag of a block without audio is ignored and does not close the group.
        if ((*block)->header.block_samples == 0) continue;
        packet.data.insert(packet.data.end(), (*block)->bytes.begin(), (*block)->bytes.end());
        final = (*block)->header.is_final();
    }
    return packet;
}

}  // namespace larkspin::audio_format::wavpack
