#pragma once
// The year's mood from its listened-time weighted analysis sums.
#include "app/discovery/wrapped/wrapped_records.hpp"

namespace larkspin::discovery::wrapped {

// Confident tempo readings win over all readings; the word follows the energy
// average when there is one, else the tempo; a value on a threshold takes the
// word above it.
WrappedMood mood_from_sums(const MoodAggregateRow& sums);

}  // namespace larkspin::discovery::wrapped
