#pragma once
// Next, previous and jump as every control surface shares them. A skip goes to the
// first active queue of: the podcast-episode queue, the files opened from outside
// the library, the companion server's queue, and otherwise the library queue.
// Every skip takes its playback intent before it waits for anything, so intents
// follow the order in which skips start; library steps and jumps hold the engine's
// action lock from before they read the queue until the entry's load is sent, and
// claim the intent just before they write, so one overtaken by a newer selection
// gives way and leaves the queue alone. Blocking; run as tasks.
#include <cstdint>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/queue_track.hpp"
#include "core/audio/engine/command.hpp"
#include "core/db/pool.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

// Past this position, "previous" sends the track back to its start instead.
inline constexpr std::uint64_t kRestartThresholdMs = 3000;

enum class StepOutcome : std::uint8_t {
    Started,    // an entry was started
    Restarted,  // the current track went back to its start
    Nothing,    // no change: nothing to step to, or a newer selection won
};

using StepResult = tl::expected<StepOutcome, AppError>;

// The interface's skips: every failure is answered to the caller. A failed load
// send after the cursor moved is answered too; the cursor and the announcement stay.
StepResult try_next(const framework::AppHandle& app, std::string_view surface);
StepResult try_previous(const framework::AppHandle& app, std::string_view surface);

// The same skips for the control surfaces that have nobody to answer (taskbar,
// tray, shortcuts, media controls): a failure becomes a warning naming the surface.
StepOutcome next(const framework::AppHandle& app, std::string_view surface);
StepOutcome previous(const framework::AppHandle& app, std::string_view surface);

// The steps of those skips, in the order they are tried: each detached queue's
// own step (none when that queue is not active; otherwise it takes its intent
// and steps, Started or Nothing), then the library queue's (its intent taken
// first; an auto-play batch appended for a step that then goes nowhere is
// removed again). Failures become warnings naming the surface.
std::optional<StepOutcome> advance_episode(const framework::AppHandle& app, std::string_view surface,
                                           queue::StepDirection direction);
std::optional<StepOutcome> advance_file(const framework::AppHandle& app, std::string_view surface,
                                        queue::StepDirection direction);
std::optional<StepOutcome> advance_remote(const framework::AppHandle& app, std::string_view surface,
                                          queue::StepDirection direction);
StepOutcome step_queue(const framework::AppHandle& app, std::string_view surface, queue::StepDirection direction);

// Starts the library queue's entry at `position`, clamped into the queue, for a
// control surface: failures become warnings naming the surface; an empty queue
// does nothing.
StepOutcome jump_to(const framework::AppHandle& app, db::Pool& pool, std::int64_t position, std::string_view surface);

// The interface's jump, on the active profile's queue: "queue is empty", a failed
// read, a failed cursor write and a refused load are answered; a jump overtaken
// by a newer selection answers Nothing.
StepResult try_jump_to(const framework::AppHandle& app, std::int64_t position);

}  // namespace larkspin::player_actions
