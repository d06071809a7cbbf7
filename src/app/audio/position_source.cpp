/*
 * Turns one snapshot of the playback state into a resume point, so that track and position belong
 * together.
 */
#include "app/audio/position_source.hpp"

#include <algorithm>
#include <limits>

#include "core/audio/playback_state.hpp"

namespace larkspin::audio {

std::optional<state::PlaybackPoint> EnginePositionSource::current() const {
    const PlaybackSnapshot now = state_->snapshot();
    // The track is still named, so resuming starts it over.
    if (now.ended) return state::PlaybackPoint{now.track_id, 0};
    const std::uint64_t ms = std::min<std::uint64_t>(now.position_ms, std::numeric_limits<std::int64_t>::max());
    return state::PlaybackPoint{now.track_id, static_cast<std::int64_t>(ms)};
}

}  // namespace larkspin::audio
