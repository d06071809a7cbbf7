/*
 * Reads the little-endian block header, applies the acceptance rules and lists the sub-blocks
 * behind it. Callers test the marker and the raw size field first, then use parse_header();
 * sub_blocks() works on the complete block and returns offsets into it, not copies.
 */
#include "core/audio_format/wavpack/block_header.hpp"

#include <cstring>

#include "core/audio_format/wavpack/texts.hpp"

namespace larkspin::audio_format::wavpack {

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// not fit a signed int.
std::uint32_t read_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool has_marker(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "wvpk", 4) == 0;
}

// Reads bytes 4 to 7 without a length check; the caller must supply at least 8.
std::uint32_t block_size_field(std::span<const std::uint8_t> header) { return read_le32(header.data() + 4); }

media::Result<BlockHeader> parse_header(std::span<const std::uint8_t> header) {
    if (header.size() < kHeaderLen) return tl::unexpected(media::Error::decode(text::kInvalidBlockHeader));
    const std::uint8_t* p = header.data();
    BlockHeader h;
    h.block_size = read_le32(p + 4);
    h.version = read_le16(p + 8);
    std::uint32_t total_low = read_le32(p + 12);
    // A low word of all ones marks an unknown length, so total_samples stays empty whatever byte
    // 11 holds.
    if (total_low != 0xFFFFFFFFu) h.total_samples = static_cast<std::uint64_t>(p[11]) << 32 | total_low;
    h.block_index = static_cast<std::uint64_t>(p[10]) << 32 | read_le32(p + 16);
    h.block_samples = read_le32(p + 20);
    h.flags = read_le32(p + 24);
    h.checksum = read_le32(p + 28);

    // Malformed fields first: a header that fails them is not WavPack at all.
    if (h.block_size > kMaxBlockSize || h.block_size < kMinBlockSize || h.block_samples > kMaxBlockSamples)
        return tl::unexpected(media::Error::decode(text::kInvalidBlockHeader));
    // These refusals must stay of the Unsupported kind: is_specific_refusal() looks at nothing
    // else, and the probe would stop claiming such streams if one became a decode error.
    if (h.version < kMinVersion || h.version > kMaxVersion)
        return tl::unexpected(media::Error::unsupported(text::kVersionNotSupported));
    if ((h.flags & flag::kDsd) != 0) return tl::unexpected(media::Error::unsupported(text::kDsdNotSupported));
    if ((h.flags & flag::kHybrid) != 0) return tl::unexpected(media::Error::unsupported(text::kHybridNotSupported));
    return h;
}

bool is_specific_refusal(const media::Error& error) { return error.kind == media::Error::Kind::Unsupported; }

media::Result<std::vector<SubBlock>> sub_blocks(std::span<const std::uint8_t> block) {
    std::vector<SubBlock> out;
    std::size_t end = block.size();
    std::size_t pos = kHeaderLen;
    // A single leftover byte cannot hold an id and a size, so it ends the walk without an error.
    while (pos < end && end - pos >= 2) {
        SubBlock sb;
        sb.id_byte = block[pos];
        sb.start = pos;
        std::size_t words = 0;
        std::size_t head = 2;
        if ((sb.id_byte & sub_block_id::kLarge) != 0) {
            head = 4;
            if (end - pos < 4) return tl::unexpected(media::Error::decode(text::kTruncatedSubBlockHeader));
            words = static_cast<std::size_t>(block[pos + 1]) | static_cast<std::size_t>(block[pos + 2]) << 8 |
                    static_cast<std::size_t>(block[pos + 3]) << 16;
        } else {
            words = block[pos + 1];
        }
        std::size_t bytes = words * 2;
        // The size counts 16-bit words. head never exceeds end - pos here, so the subtraction
        // cannot wrap.
        if (bytes > end - pos - head) return tl::unexpected(media::Error::decode(text::kSubBlockOverrun));
        // An odd size still occupies whole words: 3 words take 6 bytes, of which 5 count, and pos
        // moves on by all 6 plus the head.
        if ((sb.id_byte & sub_block_id::kOddSize) != 0) {
            if (words == 0) return tl::unexpected(media::Error::decode(text::kOddSubBlockNoBody));
            sb.data_len = bytes - 1;
        } else {
            sb.data_len = bytes;
        }
        sb.data = pos + head;
        out.push_back(sb);
        pos += head + bytes;
    }
    return out;
}

}  // namespace larkspin::audio_format::wavpack
