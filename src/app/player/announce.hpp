#pragma once
// Telling the interface what the player moved to: the track that starts and the
// queue that changed. Failed emits are dropped.
#include <cstdint>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::queue {
struct QueueTrack;
}

namespace larkspin::announce {

// Emits "player:track-changed" with the entry that starts. `user_visible` is kept
// for the desktop integrations (media controls, notifications), which this program
// does not have yet. Any thread.
void announce_track_change(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& track,
                           bool user_visible, std::int64_t profile_id);

}  // namespace larkspin::announce

namespace larkspin::player {

inline constexpr const char* kQueueChangedEvent = "player:queue-changed";

// Emits "player:queue-changed" with no payload. Any thread.
void emit_queue_changed(const framework::AppHandle& app);

}  // namespace larkspin::player
