#pragma once
// Resume of the last session: what "play" means when nothing is loaded (after a
// stop, after the last track ended, after a start of the program, after the audio
// output was lost). It plays, in this order, the load the engine parked, the
// podcast queue's current episode, the library track that played to its end (from
// its start), the stored resume point, and the current queue entry (from its
// start). One resume runs at a time; one that a newer selection overtakes while it
// waits gives way and changes nothing.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/queue/queue_track.hpp"
#include "app/queue/store.hpp"
#include "core/audio/playback_state.hpp"
#include "core/db/pool.hpp"

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::output {
struct ParkedLoad;
}

namespace larkspin::player_actions {

inline constexpr std::string_view kNoResumePoint = "no resume point available";

// Blocking; run as a task. Success also when it gave way or another resume runs.
tl::expected<void, AppError> resume_last(const framework::AppHandle& app);

// Where a parked load starts again: its parked position, or 0 when that lies in the
// last two seconds of a known duration and no seek moved it there.
std::uint64_t parked_start_ms(const output::ParkedLoad& parked);

// queue::resume_target for the engine's last load, with the library's look-up of
// an available track: the engine's last track when it played to its end, else
// the stored resume point, else the current queue entry; none when there is none.
// Database failures are returned.
tl::expected<std::optional<queue::ResumePoint>, AppError> library_resume_target(db::Pool& pool,
                                                                                const audio::PlaybackState& state,
                                                                                const Collaborators& others);

}  // namespace larkspin::player_actions
