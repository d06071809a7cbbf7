#pragma once
#include <cstdint>
#include <vector>

namespace larkspin::media {

// One unit of coded data of one track, in the track's time base.
struct Packet {
    std::uint32_t track_id = 0;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::uint64_t dur = 0;
    std::uint32_t trim_start = 0;  // frames to drop at the start of the decoded packet
    std::uint32_t trim_end = 0;    // frames to drop at its end
    std::vector<std::uint8_t> data;
};

}  // namespace larkspin::media
