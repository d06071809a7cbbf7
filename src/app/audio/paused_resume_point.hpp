#pragma once
// Where playback stood when an output rebuild (or the test tone) parked it,
// stored as the resume point of the profile that was active then.
#include <cstdint>

namespace larkspin {
class AppState;
}

namespace larkspin::resume {

// Writes "player.last_track_id" and "player.last_position_ms" of `profile_id`
// with queue::save_resume_point, waiting for a profile switch to finish; when
// another profile is active by then nothing is written. A failure is logged as
// "output rebuild: paused resume point not saved" and not retried. Blocking.
void save_paused_resume_point(AppState& state, std::int64_t profile_id, std::int64_t track_id,
                              std::uint64_t position_ms);

}  // namespace larkspin::resume
