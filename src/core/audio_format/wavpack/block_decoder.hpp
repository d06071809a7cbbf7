#pragma once
// Decodes one lossless WavPack block with libwavpack's raw-block decoder. The
// caller hands in a block that decodes on its own: first and last of its group,
// no channel information that names channels outside the block.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/media/error.hpp"

namespace larkspin::audio_format::wavpack {

struct DecodedBlock {
    std::uint32_t channels = 0;  // 1 or 2
    std::uint32_t frames = 0;
};

// Fills `out` with the block's interleaved 32-bit values (bit patterns for float
// streams). A refusal is libwavpack's message (or a description of what failed),
// for a log record.
tl::expected<DecodedBlock, std::string> decode_block(std::span<const std::uint8_t> block, std::uint32_t block_samples,
                                                     std::vector<std::int32_t>& out);

}  // namespace larkspin::audio_format::wavpack
