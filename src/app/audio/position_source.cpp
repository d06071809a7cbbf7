#include "app/audio/position_source.hpp"

#include <algorithm>
#include <limits>

#include "core/audio/playback_state.hpp"

namespace larkspin::audio {

std::optional<state::PlaybackPoint> EnginePositionSource::current() const {
    const std::int64_t track = state_->clock_track_id.load(std::memory_order_acquire);
    if (state_->ended.load(std::memory_order_relaxed)) return state::PlaybackPoint{track, 0};
    const std::uint64_t ms = std::min<std::uint64_t>(state_->position_ms(), std::numeric_limits<std::int64_t>::max());
    return state::PlaybackPoint{track, static_cast<std::int64_t>(ms)};
}

}  // namespace larkspin::audio
