#pragma once
// Groups of track ids whose durations lie close together: the inventory's test
// for copies of one song.
#include <cstdint>
#include <utility>
#include <vector>

namespace larkspin::library::inventory {

// (id, duration) pairs sorted by duration then id and cut wherever two
// neighbouring durations differ by more than `tolerance`; every chain of two or
// more ids, in that order. Neighbours link, so a chain's ends may lie further apart.
std::vector<std::vector<std::int64_t>> duration_clusters(std::vector<std::pair<std::int64_t, std::int64_t>> pairs,
                                                         std::int64_t tolerance);

}  // namespace larkspin::library::inventory
