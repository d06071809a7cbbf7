#pragma once
// The player-state part of pausing after an output failure: the clock's view of a
// paused player and the instant of the loss. Telling the interface and the media
// controls belongs to the engine.
#include <chrono>

#include "core/audio/playback_state.hpp"

namespace larkspin::output {

// Writes ended = false, device_lost_at and player_state = paused, in that order.
void mark_device_lost(audio::PlaybackState& state, std::chrono::steady_clock::time_point now) noexcept;

}  // namespace larkspin::output
