#pragma once
// Next, previous and jump as every control surface shares them. A skip goes to the
// first active queue of: the podcast-episode queue, the files opened from outside
// the library, the companion server's queue, and otherwise the library queue.
// Library steps and jumps hold the engine's action lock from before they read the
// queue until the entry has started, and use playback intents so that one overtaken
// by a newer selection gives way and leaves the queue alone. Blocking; run as tasks.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/queue/queue_track.hpp"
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
    Nothing,    // no change
};

StepOutcome next(const framework::AppHandle& app, std::string_view surface);
StepOutcome previous(const framework::AppHandle& app, std::string_view surface);
// Starts the library queue's entry at `position`, clamped into the queue.
StepOutcome jump_to(const framework::AppHandle& app, db::Pool& pool, std::int64_t position, std::string_view surface);

// One queue's step; none when that queue is not active (the next one is tried).
std::optional<StepOutcome> advance_episode(const framework::AppHandle& app, std::string_view surface,
                                           queue::Direction direction);
std::optional<StepOutcome> advance_file(const framework::AppHandle& app, std::string_view surface,
                                        queue::Direction direction);
std::optional<StepOutcome> advance_remote(const framework::AppHandle& app, std::string_view surface,
                                          queue::Direction direction);
StepOutcome step_queue(const framework::AppHandle& app, std::string_view surface, queue::Direction direction);

// Announces the entry, tells the interface the queue changed and sends its load
// (a failed send shows only in the engine's own state). The caller holds the
// action lock, has claimed `intent`, and passes the profile's pool it holds.
void start_entry(const framework::AppHandle& app, db::Pool& pool, const queue::QueueTrack& entry,
                 std::uint64_t intent, std::int64_t profile_id);

}  // namespace larkspin::player_actions
