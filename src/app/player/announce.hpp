#pragma once
// Telling the rest of the program what the player moved to: the track that starts
// and the queue that changed. Failed emits are dropped.
#include <cstdint>
#include <optional>
#include <string>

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

inline constexpr const char* kTrackChangedEvent = "player:track-changed";

// A library-queue track starts: the other play queues end (the library queue is
// the one next and previous act on from now), the interface gets
// "player:track-changed" with the now-playing record, the tray icon's tooltip
// and the desktop's media controls show the track; the track-start notification and
// the Discord presence are handed it, and Last.fm and ListenBrainz are told of it
// once it has played a few seconds. Each step is skipped when its
// service is not there; nothing fails and nothing waits. `profile_id` 0 or below
// means no profile is known: the record then carries no artwork paths.
// `user_visible` is kept for the callers. `start_ms` is where the track starts
// playing (a resume starts past 0). Any thread.
void announce_track_change(const framework::AppHandle& app, const AppState& state, const queue::QueueTrack& track,
                           bool user_visible, std::int64_t profile_id, std::uint64_t start_ms = 0);

// A seek moved the position to `position_ms`: the desktop's media controls hear
// of the jump and the Discord presence shows the new position, both with the
// player's state code (codes above "ended" sent as "idle"). Any thread.
void announce_seek(const framework::AppHandle& app, std::uint8_t state_code, std::uint64_t position_ms);

// "<title> — <artist>", or the title alone when there is no artist name.
std::string tray_tooltip_text(const std::string& title, const std::optional<std::string>& artist);

}  // namespace larkspin::announce

namespace larkspin::player {

inline constexpr const char* kQueueChangedEvent = "player:queue-changed";

// Emits "player:queue-changed" with no payload. Any thread.
void emit_queue_changed(const framework::AppHandle& app);

}  // namespace larkspin::player
