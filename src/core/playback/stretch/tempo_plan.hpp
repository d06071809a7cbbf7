#pragma once
// How the user's tempo settings split into the stream's two stages: resampling
// from tempo::effective_sample_rate (which moves tempo and pitch together) and a
// Stretcher with stretch_ratio (which moves tempo alone). Together they scale
// tempo by speed and pitch by effective / source rate.
#include <cstdint>

#include "core/playback/tempo.hpp"

namespace larkspin::tempo {

// Whether the settings need the stretcher: a kept pitch with a speed other than
// 1 (beyond 2^-23), or any pitch shift (a pitch that is not a number counts).
bool needs_stretcher(const playback::TempoSettings& settings);

// Input frames per output frame for the stretcher: speed x source rate /
// effective rate (speed itself with keep_pitch and no shift; about
// speed / 2^(p/12) with a shift p and keep_pitch; about 1 / 2^(p/12) without).
double stretch_ratio(const playback::TempoSettings& settings, std::uint32_t source_rate);

// Whether changing from a to b keeps the resampler rate and the stretch plan
// (judged at a 48,000 Hz reference), so neither needs rebuilding.
bool same_tempo_plan(const playback::TempoSettings& a, const playback::TempoSettings& b);

}  // namespace larkspin::tempo
