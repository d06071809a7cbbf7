#pragma once
// One Ogg page as it lies in a file: where it starts, its header fields and the
// lengths of the packet segments its body holds, and the page checksum.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/media/media_source.hpp"

namespace larkspin::media {

struct OggPage {
    std::uint64_t offset = 0;  // of "OggS" in the source
    std::uint8_t flags = 0;    // continued (1), first page of a stream (2), last (4)
    std::uint32_t serial = 0;
    std::vector<std::uint8_t> lacing;  // segment lengths; a length below 255 ends a packet
    std::uint32_t header_len = 0;      // 27 bytes plus the lacing table
    std::uint32_t body_len = 0;

    static constexpr std::uint8_t kFirstOfStream = 2;
    // Where the 32-bit checksum sits inside the page.
    static constexpr std::uint32_t kChecksumAt = 22;

    std::uint64_t body_offset() const { return offset + header_len; }
    std::uint64_t end() const { return offset + header_len + body_len; }
};

// The page header at the source's position, leaving the position at the page's
// body. None when no page starts there (another capture pattern or version, or
// the end of the source); read errors are returned.
Result<std::optional<OggPage>> read_ogg_page_header(MediaSource& source);

// The page checksum of a whole page (header and body) whose checksum field is
// counted as zero, whatever it holds.
std::uint32_t ogg_page_checksum(std::span<const std::uint8_t> page);

}  // namespace larkspin::media
