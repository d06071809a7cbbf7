#pragma once
// Recording how far the listener got in an episode, and whether it now counts as
// played. An episode of a subscribed feed is written to its profile's database;
// a server-held episode's position is handed to the companion server, waited for
// at most 8 seconds. Blocking-pool callers; every outcome is handled (at most
// logged) here.
#include <chrono>
#include <cstdint>

#include "app/podcast/playback_services.hpp"
#include "app/queue/detached/episode_home.hpp"
#include "core/base/shortened_wait.hpp"

namespace larkspin::podcast::playback {

inline constexpr std::uint64_t kFinishedPercent = 95;
inline constexpr std::uint64_t kFinishedTailMs = 30'000;

// How long a save waits for the server to take a position: 8 s. Tests shorten
// it with base::ShortenedWait.
base::TestableWait& server_write_wait() noexcept;

// The one finished rule of a saved position: `ended`, or a known duration of
// which the position has reached 95 %, or the last 30 seconds. Products and the
// sum saturate instead of wrapping.
bool counts_as_finished(std::uint64_t position_ms, std::uint64_t duration_ms, bool ended) noexcept;

// Saves the position of `home`, queued under `profile_id`. A local episode of a
// profile that is no longer active is dropped; busy writes are retried. Announces
// the channel when this write made the episode played, or always when `announce`.
void save_position(const PlaybackServices& services, std::int64_t profile_id, std::uint64_t position_ms,
                   std::uint64_t duration_ms, bool ended, bool announce, const queue::EpisodeHome& home);

}  // namespace larkspin::podcast::playback

namespace larkspin::podcast::server {

// The server-held path of a save: hands the position to the server's write queue
// and waits at most 8 s for its answer, whose content is not looked at; then,
// when `announce`, emits "podcast:server-updated" with the episode's server
// channel id, also after the wait ran out. The finished rule is the queue's.
void write_position(const PlaybackServices& services, const queue::ServerEpisodeRef& episode,
                    std::uint64_t position_ms, std::uint64_t duration_ms, bool ended, bool announce);

}  // namespace larkspin::podcast::server
