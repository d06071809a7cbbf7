#pragma once
// The player actions on the companion server's play queue: starting a new
// queue, stepping it and jumping in it. Each carries the intent its command took
// first; the engine's action lock is held only while the queue is checked and
// moved, never while an entry loads, and an action that a newer one overtook
// leaves the queues to it. Blocking.
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/detached/remote_queue_track.hpp"
#include "app/queue/detached/step_rule.hpp"

namespace larkspin::remote_library::transfers {

struct RemotePlaybackServices;

// Installs `items` (starting at min(start_index, last)) in place of the server
// queue, ends the other detached queues and plays the entry; a failed start
// that nothing overtook puts the replaced queues back. "no tracks to play" for
// an empty list.
tl::expected<void, AppError> start_session(const RemotePlaybackServices& services, std::vector<queue::RemoteQueueTrack> items,
                                           std::uint64_t start_index, std::uint64_t intent);

// start_session with the entries of the mirrored playlist `playlist_id`, read
// by position as the playlist listing reads them (a row that does not read is
// the database's error); an unknown or empty playlist is "no tracks to play".
tl::expected<void, AppError> play_playlist(const RemotePlaybackServices& services, std::string_view playlist_id,
                                           std::uint64_t start_index, std::uint64_t intent);

// One step under the profile's repeat mode: true when an entry started. A
// failed step that nothing overtook stops playback and ends the queue.
tl::expected<bool, AppError> step(const RemotePlaybackServices& services, std::uint64_t intent,
                                  queue::StepDirection direction);

// Makes min(index, last) current and plays it; a failed jump that nothing
// overtook moves the queue back to where it was.
tl::expected<void, AppError> jump(const RemotePlaybackServices& services, std::uint64_t index, std::uint64_t intent);

}  // namespace larkspin::remote_library::transfers
