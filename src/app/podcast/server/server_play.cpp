/*
 * Builds a podcast queue from a server channel and starts, resumes, steps and jumps its entries.
 * The slow part of a start, asking the server for the episode, runs without the engine's action
 * lock; the lock is then taken and the ticket, along with the state the start relies on, is
 * checked again before a load is sent. A path whose ticket was overtaken gives up without an
 * error. The hooks set at the end tie these paths to the playback services.
 */
#include "app/podcast/server/server_play.hpp"

#include <algorithm>
#include <utility>

#include "app/podcast/chapter_lookup.hpp"
#include "app/podcast/episode_playback.hpp"
#include "app/podcast/podcast_error.hpp"
#include "app/podcast/server/failure_code.hpp"
#include "app/podcast/server/server_client.hpp"
#include "app/podcast/server/stream_support.hpp"
#include "app/podcast/stream_openers.hpp"
#include "app/preferences/offline.hpp"
#include "app/queue/detached/episode_home.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::podcast::server {

namespace {

constexpr std::string_view kServerPlayLog = "larkspin::podcast::server";
namespace rp = remote::podcasts;

void stop_engine(const PlaybackServices& services) { (void)services.engine->send(audio::AudioCmd::Stop{}); }

AppError episode_gone() { return PodcastError(PodcastError::EpisodeGone{}).into_app_error(); }

// Gives no picture when there is no app state, since the cache folder comes from its paths. May
// ask the server, so callers run it before they take the action lock.
std::optional<std::string> artwork_of(const ServerPlayback& server, const remote::RemoteClient& client,
                                      std::int64_t profile_id, const std::optional<std::string>& hash) {
    if (!server.access.state) return std::nullopt;
    return artwork_path(client, server.access.state->paths().remote_artwork_dir(profile_id), hash);
}

// The speed is read from the shared map here, at load time, so a speed set while the episode was
// being resolved still counts. The track id is 0 when there is no source of ids.
audio::EpisodeLoad load_of(const PlaybackServices& services, const ServerPlayback& server,
                           const rp::ServerEpisode& episode, const remote::podcasts::ServerScope& scope,
                           std::optional<std::string> artwork) {
    const std::int64_t track_id = services.track_ids ? services.track_ids->next_synthetic_track_id() : 0;
    return server_episode_load(episode, scope, std::move(artwork), track_id,
                               server.speeds->speed(scope.profile_id, episode.channel_id));
}

// Announces the episode and sends its load under `intent`.
tl::expected<void, AppError> send_load(const PlaybackServices& services, audio::EpisodeLoad load,
                                       std::uint64_t intent) {
    // The announcement must come first, because the send moves the load away. It has therefore
    // gone out even when the send fails.
    if (services.announce_episode) services.announce_episode(load);
    if (auto sent = services.engine->send(audio::episode_load(std::move(load), services.open_episode_stream, intent));
        !sent)
        return tl::unexpected(AppError(sent.error()));
    return {};
}

// The pointer leads into the item passed in, so a caller that goes on using it must keep that item
// in a local variable for as long.
const queue::ServerEpisodeRef* server_ref(const std::optional<queue::PodcastQueueItem>& item) {
    return item ? item->home.server() : nullptr;
}

queue::RepeatMode repeat_mode_of(const PlaybackServices& services) {
    auto pool = services.state->profile_pool();
    return pool ? queue::load_repeat_mode(**pool) : queue::RepeatMode::Off;
}

}  // namespace

queue::PodcastQueueItem server_item(const rp::ServerEpisode& episode, const remote::podcasts::ServerScope& scope) {
    queue::PodcastQueueItem item;
    item.home = queue::EpisodeHome{queue::EpisodeHome::Server{
        std::make_shared<const queue::ServerEpisodeRef>(queue::ServerEpisodeRef{scope, episode.id, episode.channel_id})}};
    item.duration_ms = episode.duration_ms;
    item.title = playback::display_title(episode.title, episode.channel_title);
    item.channel_title = episode.channel_title;
    item.profile_id = scope.profile_id;
    return item;
}

// Only stored episodes go in, so the index counts kept items, not list positions: with a stored, b
// not stored, c stored and c wanted, the items are a and c and the index is 1.
tl::expected<ServerQueue, AppError> build_server_queue(const std::vector<rp::ServerEpisode>& episodes,
                                                       std::string_view episode_id, const remote::podcasts::ServerScope& scope) {
    const auto wanted = std::find_if(episodes.begin(), episodes.end(), [&](const auto& e) { return e.id == episode_id; });
    if (wanted == episodes.end()) return tl::unexpected(episode_gone());
    if (wanted->status != rp::kStoredStatus) return tl::unexpected(coded_error("not_stored"));
    ServerQueue out;
    bool placed = false;
    for (const auto& episode : episodes) {
        if (episode.status != rp::kStoredStatus) continue;
        // If an id is listed twice, the exchange lets only the first one set the index, which is
        // also the one whose status was checked above.
        if (episode.id == episode_id && !std::exchange(placed, true)) out.index = out.items.size();
        out.items.push_back(server_item(episode, scope));
    }
    return out;
}

tl::expected<ResolvedServerEpisode, AppError> resolve_server_episode(const ServerPlayback& server,
                                                                     const queue::ServerEpisodeRef& ref) {
    const auto& state = server.access.state;
    if (!state) return tl::unexpected(server_error(ServerErrorReason::ProfileChanged));
    {
        // The block ends the use of the profile's pool before the requests to the server below. A
        // closed gate also fails here, without any request.
        auto pool = state->profile_pool_for(ref.scope.profile_id);
        if (!pool) return tl::unexpected(server_error(ServerErrorReason::ProfileChanged));
        if (auto gate = ensure_enabled(*pool->first, offline::is_offline()); !gate)
            return tl::unexpected(gate.error().into_app_error());
    }
    auto client = client_for_scope(server.access, ref.scope);
    if (!client) return tl::unexpected(unavailable_error(client.error()));
    auto episode = rp::fetch_episode(*client, ref.episode_id);
    if (!episode) return tl::unexpected(map_server_error(episode.error()));
    if (episode->status != rp::kStoredStatus) return tl::unexpected(coded_error("not_stored"));
    auto artwork = artwork_of(server, *client, ref.scope.profile_id, episode->artwork_hash);
    return ResolvedServerEpisode{std::move(*episode), std::move(artwork)};
}

tl::expected<void, AppError> play_channel_episode(const PlaybackServices& services, const ServerPlayback& server,
                                                  std::string_view channel_id, std::string_view episode_id) {
    audio::AudioEngine& engine = *services.engine;
    // Taken before the slow requests, so that a newer action started during them is noticed at the
    // commit.
    const std::uint64_t ticket = engine.state().new_intent();
    auto loaded = server_client(server.access);
    if (!loaded) return tl::unexpected(loaded.error());
    if (!*loaded) return tl::unexpected(server_error(ServerErrorReason::SignedOut));
    const auto& client = (*loaded)->client;
    const auto scope = queue::ServerEpisodeRef::from_episode(client, (*loaded)->profile_id);
    if (!scope) return tl::unexpected(server_error(ServerErrorReason::SignedOut));
    auto channel = rp::fetch_channel(client, channel_id);
    if (!channel) {
        log::debug(kServerPlayLog, "podcast: a server channel could not be read", {{"err", channel.error().text()}});
        return tl::unexpected(map_server_error(channel.error()));
    }
    const std::vector<rp::ServerEpisode> none;
    const auto& episodes = channel->episodes ? *channel->episodes : none;
    auto built = build_server_queue(episodes, episode_id, *scope);
    if (!built) return tl::unexpected(built.error());
    const auto episode = std::find_if(episodes.begin(), episodes.end(), [&](const auto& e) { return e.id == episode_id; });
    if (episode == episodes.end()) return tl::unexpected(episode_gone());
    auto load = load_of(services, server, *episode, *scope, artwork_of(server, client, scope->profile_id, episode->artwork_hash));

    const auto action = engine.action_lock();
    // The profile may have been switched during the requests. The test comes before the commit and
    // before other queues are cleared, so a failure here leaves the queues as they were.
    if (!services.state->profile_pool_for(scope->profile_id))
        return tl::unexpected(server_error(ServerErrorReason::ProfileChanged));
    if (!engine.state().commit_intent(ticket)) {
        log::debug(kServerPlayLog, "server episode superseded before it started; not installing it");
        return {};
    }
    if (services.clear_other_queues) services.clear_other_queues();
    // The generation stands for this very install, so the clean-up further down does not end a
    // queue that has replaced it.
    const std::uint64_t generation = services.queue->install(std::move(built->items), built->index);
    services.queue_installed->notify();
    if (auto sent = send_load(services, std::move(load), ticket); !sent) {
        stop_engine(services);
        services.queue->end_if_generation(generation);
        return sent;
    }
    // An overtaken ticket here means that a newer action is under way, so the queue installed for
    // this one is ended too, and the call still succeeds.
    if (engine.state().overtaken(ticket)) services.queue->end_if_generation(generation);
    return {};
}

tl::expected<void, AppError> play_server_episode(const PlaybackServices& services, const ServerPlayback& server,
                                                 std::uint64_t ticket) {
    const auto item = services.queue->current();
    const auto* ref = server_ref(item);
    if (!ref) return {};
    auto resolved = resolve_server_episode(server, *ref);
    if (!resolved) return tl::unexpected(resolved.error());
    const auto action = services.engine->action_lock();
    const auto now = services.queue->current();
    const auto* now_ref = server_ref(now);
    // The queue may have moved on during the requests. Without this second look, an episode that
    // is no longer current could start.
    if (!now_ref || *now_ref != *ref || services.engine->state().overtaken(ticket)) return {};
    return send_load(services, load_of(services, server, resolved->episode, ref->scope, std::move(resolved->artwork_path)),
                     ticket);
}

tl::expected<bool, AppError> resume_server_episode(const PlaybackServices& services, const ServerPlayback& server,
                                                   std::uint64_t ticket) {
    const auto item = services.queue->current();
    const auto* ref = server_ref(item);
    if (!ref) return false;
    {
        const auto& state = server.access.state;
        auto pool = state ? state->profile_pool_for(ref->scope.profile_id)
                          : tl::expected<std::pair<LeasedPool, std::int64_t>, AppError>(
                                tl::unexpected(AppError(AppError::NoActiveProfile{})));
        // A lost profile, seal or binding clears the queue. Errors of the gate, the connection or
        // the scope check itself return with the queue intact, so a later resume can still work.
        if (!pool || !server.access.seal) {
            services.queue->clear();
            return false;
        }
        if (auto gate = ensure_enabled(*pool->first, offline::is_offline()); !gate)
            return tl::unexpected(gate.error().into_app_error());
        auto conn = (*pool->first).acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        auto current = remote::podcasts::scope_still_current(**conn, *server.access.seal, ref->scope);
        if (!current) return tl::unexpected(std::move(current.error()));
        if (!*current) {
            services.queue->clear();
            return false;
        }
    }
    {
        // The lock covers just the claim and is released before play_server_episode, which talks
        // to the server and then takes the lock itself.
        const auto action = services.engine->action_lock();
        if (!services.engine->state().commit_intent(ticket)) return true;
    }
    // A failed start is handed back with the queue kept, unlike in step_server_queue, where the
    // queue is cleared unless the ticket was overtaken.
    if (auto played = play_server_episode(services, server, ticket); !played) return tl::unexpected(played.error());
    return true;
}

tl::expected<bool, AppError> step_server_queue(const PlaybackServices& services, const ServerPlayback& server,
                                               std::uint64_t ticket, PodcastStep step) {
    const queue::RepeatMode repeat = repeat_mode_of(services);
    audio::AudioEngine& engine = *services.engine;
    {
        const auto action = engine.action_lock();
        // Checked before the claim, so that a queue whose current entry is not server-held leaves
        // the ticket unclaimed.
        if (!server_ref(services.queue->current())) return false;
        if (!engine.state().commit_intent(ticket)) return false;
        const auto direction =
            step == PodcastStep::Previous ? queue::StepDirection::Previous : queue::StepDirection::Next;
        if (!services.queue->step(direction, repeat)) {
            stop_engine(services);
            return false;
        }
    }
    // The queue has already moved by now, so after a failed start it names an episode that was
    // never loaded; settle_failed_start then stops the engine and clears the queue.
    auto started = play_server_episode(services, server, ticket);
    if (started) return true;
    return settle_failed_start(services, ticket, std::move(started.error()));
}

tl::expected<bool, AppError> settle_failed_start(const PlaybackServices& services, std::uint64_t ticket,
                                                 AppError failure) {
    audio::AudioEngine& engine = *services.engine;
    const auto action = engine.action_lock();
    // Tested under the lock, so that the stop and the clear below are not aimed at the episode or
    // queue of a newer action.
    if (engine.state().overtaken(ticket)) return false;
    stop_engine(services);
    services.queue->clear();
    return tl::unexpected(std::move(failure));
}

tl::expected<void, AppError> jump_server_queue(const PlaybackServices& services, const ServerPlayback& server,
                                               std::size_t index) {
    audio::AudioEngine& engine = *services.engine;
    const std::uint64_t ticket = engine.state().new_intent();
    // A copy of the whole entry, kept to compare with the queue at the commit. An empty queue or a
    // local entry ends the jump as a success that changes nothing.
    const auto taken = queue_server_entry_at(*services.queue, index);
    if (!taken) return {};
    const queue::ServerEpisodeRef ref = *taken->home.server();
    auto resolved = resolve_server_episode(server, ref);
    if (!resolved) return tl::unexpected(resolved.error());
    const auto action = engine.action_lock();
    if (!commit_server_jump(*services.queue, index, *taken, engine, ticket)) {
        log::debug(kServerPlayLog, "server episode jump overtaken; moving nothing");
        return {};
    }
    auto sent = send_load(services, load_of(services, server, resolved->episode, ref.scope, std::move(resolved->artwork_path)),
                          ticket);
    // The queue has already jumped, so on a failed send it is cleared rather than left pointing at
    // an episode that is not loaded.
    if (!sent) {
        stop_engine(services);
        services.queue->clear();
    }
    return sent;
}

bool stream_public_only(const remote::podcasts::ServerScope& scope) { return classify_link(scope.server_url); }

tl::expected<std::unique_ptr<stream::PodcastStream>, stream::StreamFailure> open_server(
    const PlaybackServices& services, const ServerPlayback& server, const queue::ServerEpisodeRef& ref) {
    auto fetcher = playback::stream_fetcher(services);
    if (!fetcher) return tl::unexpected(std::move(fetcher.error()));
    // Gives the stream two callbacks rather than a fixed address, so permission can be tested and
    // a new address fetched again while it runs.
    auto support = stream_support(server.access, ref);
    const bool public_only = stream_public_only(ref.scope);
    return stream::open_episode_stream(services.spawn_stream_job, std::move(*fetcher),
                                       std::move(support.still_allowed),
                                       stream::StreamAddress{std::move(support.fresh_address)}, public_only);
}

tl::expected<void, AppError> set_server_channel_speed(const PlaybackServices& services, const ServerPlayback& server,
                                                      const queue::ServerEpisodeRef& ref, float speed) {
    // Recorded before the send, so the speed is kept for the next load of this channel even when
    // the engine does not take the command.
    server.speeds->set(ref.scope.profile_id, ref.channel_id, speed);
    if (auto sent = services.engine->send(audio::AudioCmd::SetEpisodeSpeed{speed}); !sent)
        return tl::unexpected(AppError(sent.error()));
    return {};
}

// The hooks hold the plain address of the services, which must therefore stay where they are once
// this has run; the hooks of a copy would still act on the first object. The server part is
// shared, so each hook keeps it alive.
void fill_server_hooks(PlaybackServices& services, std::shared_ptr<const ServerPlayback> server) {
    // The hooks live inside the services, so the services outlive every call.
    const PlaybackServices* self = &services;
    services.server.step_queue = [self, server](std::uint64_t ticket, PodcastStep step) {
        return step_server_queue(*self, *server, ticket, step);
    };
    services.server.jump_queue = [self, server](std::size_t index) { return jump_server_queue(*self, *server, index); };
    services.server.resume_current = [self, server](std::uint64_t ticket) {
        return resume_server_episode(*self, *server, ticket);
    };
    services.server.open_stream = [self, server](const queue::ServerEpisodeRef& ref) {
        return open_server(*self, *server, ref);
    };
}

}  // namespace larkspin::podcast::server

namespace larkspin::podcast {

std::optional<queue::PodcastQueueItem> queue_server_entry_at(const PodcastSession& queue, std::size_t index) {
    const auto snapshot = queue.snapshot();
    if (!snapshot || snapshot->items.empty()) return std::nullopt;
    // The index is clamped: with 3 entries, index 7 gives min(7, 2) = 2, the last one. The empty
    // test above keeps size() - 1 from wrapping.
    const auto& item = snapshot->items[std::min(index, snapshot->items.size() - 1)];
    if (!item.home.server()) return std::nullopt;
    return item;
}

bool commit_server_jump(PodcastSession& queue, std::size_t index, const queue::PodcastQueueItem& taken,
                        audio::AudioEngine& engine, std::uint64_t ticket) {
    // The entry must be the one resolved in every field, not only the same episode:
    // a queue installed meanwhile with other labels or durations is not moved.
    const auto again = queue_server_entry_at(queue, index);
    // The order matters: the ticket is claimed only when the entry still matches, and the queue
    // moves only after the claim. If jump_to then fails, the ticket stays claimed although the
    // result is false.
    return again && *again == taken && engine.state().commit_intent(ticket) && queue.jump_to(index).has_value();
}

}  // namespace larkspin::podcast
