#pragma once
// The stored form of a beat list. Layout, little-endian: a format byte 1, the
// first beat in whole milliseconds as 4 bytes, then for every further beat its
// distance from the previous one in milliseconds as 2 bytes, so n beats take
// 2n + 3 bytes. Pure.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::analysis {

namespace beats {
// None for an empty list, a first beat at 2^32 ms or later, or a step that is
// negative or above 65535 ms. Times round to whole ms; negative ones count as 0.
std::optional<std::vector<std::uint8_t>> encode(std::span<const double> seconds);
}  // namespace beats

// Beat times in seconds; none unless the blob is of odd length, at least 5 bytes,
// and starts with the format byte 1.
std::optional<std::vector<double>> decode_beats(std::span<const std::uint8_t> blob);

}  // namespace larkspin::analysis
