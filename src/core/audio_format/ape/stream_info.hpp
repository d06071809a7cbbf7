#pragma once
// What the header of a Monkey's Audio file says about its stream, and the
// questions about frames that are answered from it (where a frame lies, how many
// frames the file really holds).
#include <cstdint>
#include <vector>

namespace larkspin::audio_format::ape {

inline constexpr std::uint16_t kFlagFloat = 0x1000;

struct ApeStreamInfo {
    std::uint16_t version = 0;
    std::uint16_t compression_level = 0;
    std::uint16_t format_flags = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t blocks_per_frame = 0;
    std::uint32_t final_frame_blocks = 0;
    std::uint32_t total_frames = 0;
    std::uint64_t total_blocks = 0;  // (total frames - 1) x blocks per frame + final frame blocks
    std::uint16_t block_align = 0;   // bytes of one block of decoded PCM
    // Frame offsets from the start of the Monkey's Audio data (after the junk),
    // widened past 4 GiB.
    std::vector<std::uint64_t> seek_table;
    std::uint32_t junk_length = 0;        // bytes in front of the descriptor
    std::uint64_t file_length = 0;
    std::uint64_t frame_data_bytes = 0;   // 0 for the old layout
    std::uint32_t terminating_bytes = 0;  // bytes after the last frame that belong to the stream
    std::vector<std::uint8_t> wav_header;
};

// Absolute file position of frame `i` (which must be in the seek table).
inline std::uint64_t frame_position(const ApeStreamInfo& info, std::uint32_t i) {
    return std::uint64_t{info.junk_length} + info.seek_table[i];
}

// Blocks held by frame `i`: the final frame's count for the last one.
inline std::uint64_t frame_blocks(const ApeStreamInfo& info, std::uint32_t i) {
    return i + 1 == info.total_frames ? info.final_frame_blocks : info.blocks_per_frame;
}

// The number of frames whose data lies inside the file. A file with fewer whole
// frames than announced is cut short.
std::uint32_t whole_frame_count(const ApeStreamInfo& info);

// Blocks that can be played: all of them when every frame is whole, otherwise
// the whole frames' blocks.
std::uint64_t playable_blocks(const ApeStreamInfo& info, std::uint32_t whole_frames);

}  // namespace larkspin::audio_format::ape
