#pragma once
// The Vorbis comment list that Ogg Vorbis, Ogg Opus and FLAC streams carry: a
// vendor string, a comment count, then that many "KEY=value" entries, each
// behind its little-endian 32-bit length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/media/metadata.hpp"

namespace larkspin::media {

struct CommentList {
    std::size_t count_at = 0;  // where the 32-bit comment count starts in the bytes read
    std::uint32_t count = 0;   // as the list declares it
    MetadataRevision tags;     // one tag per entry, in the list's order, keys as written
};

// Reads `bytes` (the list alone, without any packet or block header) in one
// pass. None when the vendor string or the count does not fit. Entries the
// bytes end inside are dropped; entries without "=" and embedded pictures
// (METADATA_BLOCK_PICTURE) are left out.
std::optional<CommentList> read_comment_list(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::media
