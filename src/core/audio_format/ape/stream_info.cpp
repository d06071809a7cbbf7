#include "core/audio_format/ape/stream_info.hpp"

#include <algorithm>

namespace larkspin::audio_format::ape {

std::uint32_t whole_frame_count(const ApeStreamInfo& info) {
    const std::uint32_t n = info.total_frames;
    if (n == 0 || info.seek_table.empty()) return 0;
    // Entries 1 .. n-1 whose frame starts inside the file; the table is
    // non-decreasing (the support check makes sure), so this is a binary search.
    auto first = info.seek_table.begin() + 1;
    auto last = info.seek_table.begin() + std::min<std::size_t>(n, info.seek_table.size());
    auto inside_end = std::partition_point(first, last, [&](std::uint64_t entry) {
        return std::uint64_t{info.junk_length} + entry <= info.file_length;
    });
    auto c = static_cast<std::uint32_t>(inside_end - first);
    if (c + 1 < n) return c;
    // Every frame starts inside the file; whether the last one ends inside it is
    // known only when the descriptor gives the length of the frame data.
    if (info.frame_data_bytes == 0) return n;
    std::uint64_t data_end = std::uint64_t{info.junk_length} + info.seek_table[0] + info.frame_data_bytes;
    return info.file_length >= data_end ? n : n - 1;
}

std::uint64_t playable_blocks(const ApeStreamInfo& info, std::uint32_t whole_frames) {
    if (whole_frames == info.total_frames) return info.total_blocks;
    return std::uint64_t{whole_frames} * info.blocks_per_frame;
}

}  // namespace larkspin::audio_format::ape
