#pragma once
// Where an automix transition has to be under way: the stored beat grid's mix-out
// point less the crossfade, which the decoder uses to ask for the next track early.
#include <cstdint>
#include <optional>

#include "app/audio/next_track/lookups.hpp"

namespace larkspin::analytics {

// Milliseconds from the track's start to its mix-out point less `crossfade_ms`,
// never below 0; none when no grid can be fitted to `beats`. Pure; any thread.
std::optional<std::uint64_t> mix_out_less_crossfade(const next_track::BeatGrid& beats, std::uint64_t duration_ms,
                                                    std::uint32_t crossfade_ms);

}  // namespace larkspin::analytics
