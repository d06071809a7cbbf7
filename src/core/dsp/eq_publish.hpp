#pragma once
// Handing the user's equaliser gains to the decoder's equaliser through the
// engine's shared block. Any thread (commands, start-up, profile switch).
#include <span>

#include "core/dsp/eq_block.hpp"

namespace larkspin::eq {

// Stores the first six gains (dB, lowest band first), each clamped to -12..12 and
// kept in tenths of a decibel rounded half away from zero (NaN counts as 0);
// bands beyond the list keep their values. Then raises the changed flag, also
// for an empty list, so the equaliser redesigns its filters at its next block.
void publish_bands(EqBlock& block, std::span<const float> gains_db) noexcept;

}  // namespace larkspin::eq
