#include "app/audio/analytics/automix_cue.hpp"

#include "core/automix/automix.hpp"

namespace larkspin::analytics {

std::optional<std::uint64_t> mix_out_less_crossfade(const next_track::BeatGrid& beats, std::uint64_t duration_ms,
                                                    std::uint32_t crossfade_ms) {
    // Seen from the track's start, the time left to the grid's end is the mix-out point.
    const auto mix_out = automix::remaining_ms(automix::AutomixTrack{beats, duration_ms}, 0);
    if (!mix_out) return std::nullopt;
    return *mix_out > crossfade_ms ? *mix_out - crossfade_ms : 0;
}

}  // namespace larkspin::analytics
