#pragma once
// DSD over PCM on the stream side: two DSD bytes per channel become one 32-bit
// word under the alternating DoP marker (bits 16 to 23), the older byte in bits 8
// to 15. The output packs only the low 16 bits into device containers and sets
// its own running marker there.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/audio_format/dsd/header.hpp"

namespace larkspin::dsd {

// The DoP marker bytes, alternating frame by frame: the file stream and the
// exclusive output's packer must produce the same sequence.
inline constexpr std::uint8_t kDopMarkerEven = 0x05;
inline constexpr std::uint8_t kDopMarkerOdd = 0xFA;

// One per DoP stream, used by the decoder thread only.
class DopPacker {
public:
    explicit DopPacker(const DsdHeader& header);

    // Appends whole frames (one word per channel, in channel order). A channel's
    // odd last byte waits for the next call.
    void pack(std::span<const std::uint8_t> raw, std::vector<std::uint32_t>& out);

    // Drops pending bytes and restarts the marker sequence (after a seek).
    void clear();

    // The carrier rate: one DoP frame per 16 DSD bits.
    std::uint32_t dop_rate() const { return dop_rate_; }
    std::uint64_t marker_count() const { return marker_count_; }

private:
    std::size_t channels_;
    std::optional<std::uint32_t> block_size_;
    bool lsb_first_;
    std::uint32_t dop_rate_;
    std::vector<std::optional<std::uint8_t>> pending_;
    std::vector<std::vector<std::uint8_t>> lists_;  // reused per call
    std::uint64_t marker_count_ = 0;
};

}  // namespace larkspin::dsd
