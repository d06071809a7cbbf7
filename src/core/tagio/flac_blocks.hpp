#pragma once
// A FLAC file's Vorbis comments stored inside its metadata blocks: written over
// the old metadata region when they fit (the padding block takes up the rest),
// else the region grows with 8,192 bytes of padding so that the next edits fit.
// Byte level only; the tag library decides what the comments are.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

struct FlacBlock {
    std::uint8_t type = 0;  // without the last-block flag
    std::vector<std::uint8_t> data;
};

struct VorbisComments {
    std::string vendor;
    std::vector<std::pair<std::string, std::string>> pairs;  // key, value, in order
};

inline constexpr std::uint64_t kMaxFlacMetadata = 64ull * 1024 * 1024;
inline constexpr std::uint32_t kMaxFlacBlockLength = 0xFFFFFF;
inline constexpr std::uint32_t kFlacGrowthPadding = 8192;

namespace flac_blocks {

// The metadata blocks of a file that starts with "fLaC", their data loaded. None
// when it does not, when it ends inside the metadata, or when the metadata
// exceeds 64 MiB; I/O errors are returned.
tl::expected<std::optional<std::vector<FlacBlock>>, IoError> read_layout(int fd);

// The VORBIS_COMMENT block data; none when longer than a block can be.
std::optional<std::vector<std::uint8_t>> encode_comments(const VorbisComments& comments);

}  // namespace flac_blocks

// The comments of VORBIS_COMMENT block data, keys and values as their bytes
// stand, in block order (a key ends at the first "="); none when a length runs
// past the block or a comment holds no "=".
std::optional<VorbisComments> decode_comments(std::span<const std::uint8_t> body);

// The pairs that the rewrite's comment check compares: every pair in order,
// those with an empty value left out.
std::vector<std::pair<std::string, std::string>> comment_pairs(const VorbisComments& comments);

// The first VORBIS_COMMENT block of a FLAC file (after a leading ID3v2 tag
// too), decoded; none when the file is not FLAC, has no such block, or the
// block does not decode.
tl::expected<std::optional<VorbisComments>, IoError> read_comment_block(int fd);

// The metadata area after "fLaC": each kept block (last-block flag cleared), the
// comment block (marked last when no padding follows), then a PADDING block of
// `padding` zero bytes marked last. Callers keep every length below 2^24.
namespace flac_guard {
std::vector<std::uint8_t> serialize_metadata(std::span<const FlacBlock> kept, std::span<const std::uint8_t> comment,
                                             std::optional<std::uint32_t> padding);
}  // namespace flac_guard

// Writes the comment block over the old metadata region when the kept blocks
// (all but VORBIS_COMMENT and PADDING) and it fill the region exactly or leave
// at least 4 bytes for a padding block. False (file unchanged) otherwise.
namespace flac_blocks {
tl::expected<bool, IoError> rewrite_in_place(int fd, std::span<const std::uint8_t> comment);
}  // namespace flac_blocks

// Whether the file's metadata now holds exactly this comment block (read back
// from disk after a write).
tl::expected<bool, IoError> holds_comment_block(int fd, std::span<const std::uint8_t> comment);

// Replaces the old metadata region by the kept blocks, the comment block and
// 8,192 bytes of padding when that is longer than the region: the audio moves
// further into the file. False (file unchanged) when the layout cannot be read
// or the padded metadata is not longer. For a copy the rewrite then checks.
tl::expected<bool, IoError> grow_comments_region(int fd, std::span<const std::uint8_t> comment);

}  // namespace larkspin::tagio
