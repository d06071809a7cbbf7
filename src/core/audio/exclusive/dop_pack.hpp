#pragma once
// Packing DSD over PCM: two DSD bytes per channel and frame under an alternating
// marker byte (0x05, 0xFA), in 3- or 4-byte containers. Idle frames (0x69 data)
// keep the marker sequence running while nothing is sent.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/audio/exclusive/render_feed.hpp"
#include "core/audio_format/dsd/dop.hpp"

namespace larkspin::exclusive::dop_pack {

inline constexpr std::uint8_t kMarkerEven = dsd::kDopMarkerEven;
inline constexpr std::uint8_t kMarkerOdd = dsd::kDopMarkerOdd;

// Both run on the output's render thread: no allocation, no lock, no logging.
// `four_byte` picks the container: bytes 00, lo, hi, marker (32-bit) or lo, hi,
// marker (packed 24-bit). `out` holds frames x channels containers; the marker
// counter belongs to the open output and is never reset, so the alternation
// survives buffer edges, underruns and idle buffers.

// Writes idle frames [from_frame, to_frame) into `out`; one marker step per
// frame, also when `channels` is 0.
void fill_idle(bool four_byte, std::span<std::uint8_t> out, std::uint16_t channels, std::size_t from_frame,
               std::size_t to_frame, std::uint64_t& marker_counter) noexcept;

// Packs `frames` frames from the feed, each channel's word taken from the low 16
// bits of one ring element. A frame is never split: once fewer than `channels`
// elements are queued, the rest of the buffer becomes idle frames. Returns the
// elements taken (frames x channels when the ring held enough; 0 when either is 0).
std::size_t pack(bool four_byte, std::uint16_t channels, std::size_t frames, RenderFeed& feed,
                 std::uint64_t& marker_counter, std::span<std::uint8_t> out) noexcept;

}  // namespace larkspin::exclusive::dop_pack
