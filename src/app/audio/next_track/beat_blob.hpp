#pragma once
// The stored beat list of a track's analysis, read back into beat times. Layout:
// a format byte 1, the first beat in milliseconds as 4 bytes little-endian, then
// for every further beat its distance from the previous one in milliseconds as 2
// bytes little-endian. Pure.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::next_track {

// Beat times in seconds; none unless the blob is of odd length, at least 5 bytes,
// and starts with the format byte 1.
std::optional<std::vector<double>> decode_beats(std::span<const std::uint8_t> blob);

}  // namespace larkspin::next_track
