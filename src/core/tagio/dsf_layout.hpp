#pragma once
// Where a DSF file keeps its one ID3v2 block, and the in-place write of a new
// block. Layout (little-endian): "DSD " chunk of size 28 with the total file size
// at offset 12 and the block offset at 20 (0 for none), then chunks of 4-byte id
// and 8-byte size (header included) up to the "data" chunk.
#include <cstdint>
#include <optional>
#include <span>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/media/error.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::tagio {

struct DsfBlockPlace {
    std::uint64_t block_offset = 0;  // 0: the file has no block
    std::uint64_t data_end = 0;      // the end of the "data" chunk
};

inline constexpr const char* kDsfHeaderInvalid = "this DSF file's header does not describe itself";
inline constexpr const char* kDsfHeaderInvalidOnWrite = "not a DSF file, or its header does not describe itself";

namespace dsf_layout {

// The place when the header describes the file: longer than 28 bytes, a "DSD "
// chunk of size 28, chunks from offset 28 (each at least 12 bytes and inside the
// file) up to a "data" chunk, and a block offset of 0 or between the end of the
// audio data and the end of the file. None otherwise; read errors are returned.
media::Result<std::optional<DsfBlockPlace>> locate_block(media::ReadSeek& source);

// Writes `block` at the block offset (at the end of the audio data when there
// is none), puts the new total size at offset 12 and the block's offset at 20
// (0 for an empty block), and cuts the file after the block. `place` is the
// checked layout of the open file `fd`.
tl::expected<void, IoError> write_block(int fd, const DsfBlockPlace& place, std::span<const std::uint8_t> block);

}  // namespace dsf_layout

}  // namespace larkspin::tagio
