/*
 * Finds the tag from chunk headers alone; each read seeks to an absolute offset first, so neither
 * search depends on where the source stood before.
 */
#include "core/scanner/tags/dsd_tag_offset.hpp"

#include <array>
#include <cstring>
#include <span>

#include "core/io/byte_order.hpp"

namespace larkspin::scanner::tags {

namespace {

bool dsd_bytes_at(media::ReadSeek& source, std::uint64_t at, std::span<std::uint8_t> out) {
    if (!source.seek(media::Whence::Start, static_cast<std::int64_t>(at))) return false;
    auto got = media::read_fully(source, out);
    // A short read near the end of the file counts as failure, so callers never parse a partly
    // filled header.
    return got && *got == out.size();
}

}  // namespace

std::optional<std::uint64_t> dsf_id3_offset(media::ReadSeek& source) {
    std::array<std::uint8_t, 28> dsd_chunk{};
    if (!dsd_bytes_at(source, 0, dsd_chunk)) return std::nullopt;
    const std::uint64_t pointer = io::le32(dsd_chunk, 20) | (std::uint64_t{io::le32(dsd_chunk, 24)} << 32);
    if (pointer == 0) return std::nullopt;
    return pointer;
}

std::optional<std::uint64_t> dff_id3_offset(media::ReadSeek& source) {
    std::uint64_t at = 16;  // "FRM8", the form size, "DSD "
    std::array<std::uint8_t, 12> chunk{};
    for (int guard = 0; guard < 4096 && dsd_bytes_at(source, at, chunk); ++guard) {
        const std::uint64_t size = (std::uint64_t{io::be32(chunk, 4)} << 32) | io::be32(chunk, 8);
        if (std::memcmp(chunk.data(), "ID3 ", 4) == 0) return at + 12;
        // Bodies are padded to an even length: at 16 with size 5, the next header is at 16 + 12 +
        // 5 + 1 = 34.
        const std::uint64_t next = at + 12 + size + (size & 1);
        // A huge size can wrap the 64-bit sum, which would send the walk backwards.
        if (next <= at) break;
        at = next;
    }
    return std::nullopt;
}

}  // namespace larkspin::scanner::tags
