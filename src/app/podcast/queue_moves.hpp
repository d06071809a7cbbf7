#pragma once
// The moves of the podcast queue that start an episode: playing one episode of a
// subscribed feed with its channel as the queue, one step forward or back (the
// end of an episode steps over played ones), and the jump to an entry. Each takes
// the engine's action lock and gives way to a newer player action (tickets).
// Blocking-pool callers.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/podcast/playback_services.hpp"

namespace larkspin::podcast::playback {

// Plays the episode of the active profile from `at_ms` (none: its saved position)
// and installs its channel as the podcast queue. A request overtaken by a newer
// action succeeds without changing anything.
tl::expected<void, AppError> play_episode_now(const PlaybackServices& services, std::int64_t episode_id,
                                              std::optional<std::uint64_t> at_ms);

// One step under the profile's repeat mode with the caller's ticket: true when an
// episode started. Past the end under repeat off the queue ends and the engine
// stops. A server-held queue takes the companion server's path.
tl::expected<bool, AppError> step_queue(const PlaybackServices& services, PodcastStep step, std::uint64_t ticket);

// Makes the entry at `index` (clamped to the last) current and starts it.
tl::expected<void, AppError> jump_queue(const PlaybackServices& services, std::size_t index);

// The resume of the last playback: starts the queue's current episode under the
// ticket when it is still this request's turn.
tl::expected<bool, AppError> resume_queue_episode(const PlaybackServices& services, std::uint64_t ticket);

}  // namespace larkspin::podcast::playback
