#pragma once
// The resume point: which track was playing and how far, kept in the active
// profile's settings so the next start can continue there. Written every 10 s
// while it changes, and once more on the way out.
#include <cstdint>
#include <optional>

#include "app/state/playback_position.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::resume_point {

// Writes "player.last_track_id" and "player.last_position_ms" of the active
// profile in one transaction. Answers the point written, or none when there was
// nothing to write (no position source, nothing loaded, a profile switch holding
// the slot, no profile, the profile changed) or the write failed (logged).
// Never waits for the slot. Blocking.
std::optional<state::PlaybackPoint> save(AppState& state);

// The write of `save` once the active profile's id has been noted: none, with the
// warning "resume point not persisted", when `profile_id` is no longer the active
// profile or the write fails.
std::optional<state::PlaybackPoint> save_to_profile(AppState& state, std::int64_t profile_id,
                                                    const state::PlaybackPoint& point);

}  // namespace larkspin::resume_point
