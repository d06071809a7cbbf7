#pragma once
// Sizes and windows of the engine's short-time Fourier transform.
#include <cstddef>
#include <vector>

namespace larkspin::stretch_engine {

// Size N of the real transform for blocks of `block` samples: at least the block,
// a multiple of 4, and a power of two times 1, 3 or 5 so the complex half
// transform stays fast (3,528 -> 4,096; 640 -> 640; 2,560 -> 2,560).
std::size_t transform_size(std::size_t block) noexcept;

// Kaiser window of `block` samples for blocks `interval` apart, normalised so the
// squares of the samples of every residue class modulo `interval` sum to 1: used
// for both analysis and synthesis, overlapping blocks then add up to unit gain.
// Designed in double precision. Needs 1 <= interval <= block.
std::vector<float> kaiser_window(std::size_t block, std::size_t interval);

}  // namespace larkspin::stretch_engine
