#pragma once
// Channel positions and speaker masks: the default position list for a channel
// count, the positions a speaker mask names, and the packed layout code the
// engine stores.
#include <cstdint>
#include <vector>

namespace larkspin::exclusive::channels {

// Position codes: 1 front left, 2 front right, 3 front centre, 4 low frequency,
// 5 back left, 6 back right, 7 front left of centre, 8 front right of centre,
// 9 back centre, 10 side left, 11 side right, 12 top left, 13 top right,
// 14 top centre, 15 unknown.
using Position = std::uint8_t;

std::vector<Position> default_layout(unsigned count);
std::vector<Position> layout_from_mask(std::uint32_t mask, unsigned count);
// Position i in bits 4i..4i+3; 0 for an empty list or more than 16 positions.
std::uint64_t mask_of_layout(const std::vector<Position>& positions) noexcept;

// The speaker mask a stream of `count` channels is described with.
std::uint32_t speaker_mask(unsigned count);

}  // namespace larkspin::exclusive::channels
