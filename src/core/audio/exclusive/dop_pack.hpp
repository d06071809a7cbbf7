#pragma once
// Packing DSD over PCM: two DSD bytes per channel and frame under an alternating
// marker byte (0x05, 0xFA), in 3- or 4-byte containers. Idle frames (0x69 data)
// keep the marker sequence running while nothing is sent.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/audio/exclusive/render_feed.hpp"

namespace larkspin::exclusive::dop_pack {

inline constexpr std::uint8_t kMarkerEven = 0x05;
inline constexpr std::uint8_t kMarkerOdd = 0xFA;

// Writes idle frames [first_frame, end_frame) into `out`; one marker step per frame.
void fill_idle(std::span<std::uint8_t> out, bool four_byte, std::uint16_t channels, std::size_t first_frame,
               std::size_t end_frame, std::uint64_t& marker_counter) noexcept;

// Packs up to `frames` frames from the feed; when fewer elements than channels
// are queued, the rest of the buffer becomes idle frames. Returns elements taken.
std::size_t pack_from_ring(bool four_byte, std::uint16_t channels, std::size_t frames, RenderFeed& feed,
                           std::uint64_t& marker_counter, std::span<std::uint8_t> out) noexcept;

}  // namespace larkspin::exclusive::dop_pack
