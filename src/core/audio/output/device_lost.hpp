#pragma once
// The player's reaction when its output fails: it pauses where it stopped and the
// engine tells the interface and the media controls. Called by every output (the
// shared-mode error handler, the exclusive render thread) on the thread that
// noticed the failure.
#include <chrono>
#include <functional>
#include <string>

#include "core/audio/playback_state.hpp"

namespace larkspin::output {

// The engine's side of the reaction: the interface and the media controls, with
// the "audio device error: ..." message. Must return at once.
using DeviceLostNotice = std::function<void(const std::string& message)>;

// Writes ended = false, device_lost_at and player_state = paused, in that order,
// then hands `message` to `tell` (skipped when empty), so that whoever it tells
// already reads a paused player.
void pause_on_device_lost(audio::PlaybackState& state, const DeviceLostNotice& tell, const std::string& message,
                          std::chrono::steady_clock::time_point now);

}  // namespace larkspin::output
