#pragma once
// Framing of a WavPack file: whole blocks read from the source, and packets made
// of one frame group each (the blocks that carry all channels of the same frames).
#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio_format/wavpack/block_header.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::audio_format::wavpack {

// One block in memory, header included.
struct WavpackBlock {
    BlockHeader header;
    std::vector<std::uint8_t> bytes;  // block size + 8 bytes
};

// The next block at the source's position; none at the end of the stream. Bytes
// other than a block marker (a trailing tag) end the stream quietly, and so does a
// file that ends inside a block (with a warning).
media::Result<std::optional<WavpackBlock>> read_block(media::MediaSource& source);

struct PacketData {
    std::uint64_t first_frame = 0;  // block index of the group's first block
    std::uint64_t frames = 0;       // block samples of the group
    std::vector<std::uint8_t> data;  // the group's blocks joined in file order
};

// The next frame group, starting with `pending` when it holds a block (which is
// then taken). Blocks without audio are passed over; a group that the file cuts
// short is not played (a warning, then the end of the stream).
media::Result<std::optional<PacketData>> read_packet(media::MediaSource& source, std::optional<WavpackBlock>& pending);

}  // namespace larkspin::audio_format::wavpack
