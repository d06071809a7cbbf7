#pragma once
// Beat placement on an onset novelty curve: a dynamic-programming search for the
// chain of beats that best follows strong onsets while keeping close to the
// tempo's period. Pure.
#include <span>
#include <vector>

namespace larkspin::analysis {

// Beat times in seconds, ascending, possibly empty. `novelty` holds one value per
// onset frame (one frame per 128 samples at `rate`, `fps` frames per second);
// `bpm` is the tempo found on it.
std::vector<double> track_beats(std::span<const float> novelty, double fps, double rate, double bpm);

}  // namespace larkspin::analysis
