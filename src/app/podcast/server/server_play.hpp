#pragma once
// Playing episodes that the companion server stores: the podcast queue of a
// server channel, the episode resolved again just before it starts, and the
// server-held paths of stepping and jumping that queue. Every request to the
// server happens before the engine's action lock is taken; every change of the
// queue and every load happens under it. Blocking-pool callers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/podcast/server/server_episode_load.hpp"
#include "app/remote/podcast_records.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::podcast::server {

// What the server-held paths need beside the playback services. Kept by
// start-up as managed state; any thread.
struct ServerPlayback {
    remote::RemoteAccess access;
    std::shared_ptr<ServerChannelSpeeds> speeds = std::make_shared<ServerChannelSpeeds>();
};

// A server-held queue entry of an episode record.
queue::PodcastQueueItem server_item(const remote::podcasts::ServerEpisode& episode,
                                          const remote::podcasts::ServerScope& scope);

struct ServerQueue {
    std::vector<queue::PodcastQueueItem> items;
    std::size_t index = 0;
};
// The channel's stored ("completed") episodes in the server's order, the wanted
// one current: "podcast: episode_gone" when it is not listed, "podcast:
// not_stored" when the server does not store it.
tl::expected<ServerQueue, AppError> build_server_queue(const std::vector<remote::podcasts::ServerEpisode>& episodes,
                                                       std::string_view episode_id, const remote::podcasts::ServerScope& scope);

struct ResolvedServerEpisode {
    remote::podcasts::ServerEpisode episode;
    std::optional<std::string> artwork_path;
};
// The entry's record asked of the server again; changes nothing locally.
tl::expected<ResolvedServerEpisode, AppError> resolve_server_episode(const ServerPlayback& server,
                                                                     const queue::ServerEpisodeRef& ref);

// podcast_server_play: plays one episode of a server channel and installs the
// channel's stored episodes as the podcast queue. Overtaken: success, nothing changed.
tl::expected<void, AppError> play_channel_episode(const PlaybackServices& services, const ServerPlayback& server,
                                                  std::string_view channel_id, std::string_view episode_id);

// Starts the queue's current server-held entry under `ticket` (whose claim the
// caller made); nothing when there is none, it changed meanwhile or was overtaken.
tl::expected<void, AppError> play_server_episode(const PlaybackServices& services, const ServerPlayback& server,
                                                 std::uint64_t ticket);

// The resume of the queue's current server-held entry: not handled (false), with
// the queue cleared, when its profile is no longer the active one or the stored
// binding and sign-in are no longer the ones it came from; the podcast gate's
// error when podcasts are off or the player is offline; else the claim of
// `ticket` (a newer claim: handled, nothing started) and the start.
tl::expected<bool, AppError> resume_server_episode(const PlaybackServices& services, const ServerPlayback& server,
                                                   std::uint64_t ticket);

// The server-held paths of stepping and jumping the podcast queue.
tl::expected<bool, AppError> step_server_queue(const PlaybackServices& services, const ServerPlayback& server,
                                               std::uint64_t ticket, PodcastStep step);
tl::expected<void, AppError> jump_server_queue(const PlaybackServices& services, const ServerPlayback& server,
                                               std::size_t index);
// After a failed start of the server-held step under `ticket`: false (the failure
// dropped) when a newer action started meanwhile, else the engine stopped, the
// podcast queue cleared and the failure. Takes the action lock.
tl::expected<bool, AppError> settle_failed_start(const PlaybackServices& services, std::uint64_t ticket,
                                                 AppError failure);

// Whether the stream of an episode of this scope's server must stay on public
// addresses: yes unless the server's own address is a usable one on a private or
// local host, so that a public server cannot lead playback into the local network.
bool stream_public_only(const remote::podcasts::ServerScope& scope);

// The stream of a server-held episode for the decoder thread: each request is
// gated by the episode's scope, and its address is a fresh ticket (again after
// a 404 of a later range). Blocks.
tl::expected<std::unique_ptr<stream::PodcastStream>, stream::StreamFailure> open_server(
    const PlaybackServices& services, const ServerPlayback& server, const queue::ServerEpisodeRef& ref);

// Records the speed for the entry's server channel in this run and sends it to
// the engine.
tl::expected<void, AppError> set_server_channel_speed(const PlaybackServices& services, const ServerPlayback& server,
                                                      const queue::ServerEpisodeRef& ref, float speed);

// Fills the companion-server hooks of the playback services.
void fill_server_hooks(PlaybackServices& services, std::shared_ptr<const ServerPlayback> server);

}  // namespace larkspin::podcast::server

namespace larkspin::podcast {

// A copy of the server-held entry at `index` (clamped to the last) of a snapshot
// of the queue; none for an absent or empty queue or a local entry there.
std::optional<queue::PodcastQueueItem> queue_server_entry_at(const PodcastSession& queue, std::size_t index);

// The commit of a server-held jump, with the action lock held: the entry at
// `index` must still equal `taken` in every field, the ticket must claim the
// started counter, and the jump must make an entry current; false otherwise.
bool commit_server_jump(PodcastSession& queue, std::size_t index, const queue::PodcastQueueItem& taken,
                        audio::AudioEngine& engine, std::uint64_t ticket);

}  // namespace larkspin::podcast
