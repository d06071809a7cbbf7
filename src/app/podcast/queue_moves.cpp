/*
 * Starts podcast episodes and keeps the podcast queue and the engine in agreement while doing so.
 * The local moves share one shape: a ticket drawn before the engine's action lock is committed
 * under it, and a ticket that no longer commits leaves queue and engine as they are. Steps, jumps
 * and resumes hand a server-held entry to the hooks in PlaybackServices before that lock is taken.
 * The database reads for a directly chosen episode run ahead of the lock, while the played-episode
 * tests of a step run under it.
 */
#include "app/podcast/queue_moves.hpp"

#include <utility>

#include "app/podcast/episode_playback.hpp"
#include "app/podcast/podcast_queue.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::podcast::playback {
namespace {

constexpr std::string_view kMovesLog = "larkspin::podcast::queue";

// A Stop that cannot be sent means the decoder is gone; nothing is left to stop.
void send_stop(const PlaybackServices& services) { (void)services.engine->send(audio::AudioCmd::Stop{}); }

// False also when there is no current item, so a queue without one takes the local path.
bool current_is_server(const PlaybackServices& services) {
    const auto item = services.queue->current();
    return item && item->home.server() != nullptr;
}

queue::RepeatMode active_repeat_mode(const PlaybackServices& services) {
    auto pool = services.state->profile_pool();
    return pool ? queue::load_repeat_mode(**pool) : queue::RepeatMode::Off;
}

// Whether the entry reached should be passed over: its row played, deleted or
// gone. Anything that stops the test (another profile now, a server entry, a
// failed query) starts the entry as it is.
bool passes_over(const PlaybackServices& services, const queue::PodcastQueueItem& item) {
    const auto* local = item.home.local();
    if (!local) return false;
    auto repo = podcast_repo(*services.state, item.profile_id);
    if (!repo) return false;
    auto finished = store::episode_finished_or_deleted(**repo, local->episode_id);
    if (!finished) return false;
    // A good query still has two layers: no row at all passes the entry over, and a row does so
    // only when its flag is true. A stored false starts the entry.
    return !*finished || **finished;
}

std::optional<queue::PodcastQueueItem> step_past_finished(const PlaybackServices& services,
                                                          std::optional<queue::PodcastQueueItem> reached,
                                                          queue::StepDirection direction, queue::RepeatMode repeat) {
    const auto snapshot = services.queue->snapshot();
    const std::size_t tests = snapshot ? snapshot->items.size() : 0;
    // The bound is the queue's length, because a repeating queue in which every entry is played
    // would otherwise be stepped round without end. With three played entries the loop makes at
    // most three tests, and the entry reached by the third step is started although it is played.
    for (std::size_t n = 0; n < tests && reached && passes_over(services, *reached); ++n)
        reached = services.queue->step(direction, repeat);
    return reached;
}

// Starts the queue's current entry. On failure the engine is stopped and the whole queue cleared,
// so no queue stays behind without its episode playing. The caller must hold the action lock and
// have committed the ticket.
tl::expected<bool, AppError> start_or_clear(const PlaybackServices& services, std::uint64_t ticket) {
    if (auto played = play_episode(services, ticket); !played) {
        send_stop(services);
        services.queue->clear();
        return tl::unexpected(std::move(played.error()));
    }
    return true;
}

}  // namespace

tl::expected<void, AppError> play_episode_now(const PlaybackServices& services, std::int64_t episode_id,
                                              std::optional<std::uint64_t> at_ms) {
    audio::AudioEngine& engine = *services.engine;
    // Drawn before the reads below, so a player action that arrives while they run makes this
    // request the older one.
    const std::uint64_t ticket = engine.state().new_intent();
    auto active = services.state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;
    auto row = store::episode_for_playback(pool, episode_id);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    if (!*row) return tl::unexpected(PodcastError(PodcastError::EpisodeGone{}).into_app_error());
    auto enabled = store::podcasts_enabled(pool);
    if (!enabled) return tl::unexpected(AppError(std::move(enabled.error())));
    const bool offline = services.offline();
    // The same enabled and offline answers go into the source choice here and the queue build
    // below, so both rest on one view of the settings.
    auto source = episode_source(**row, services.state->paths().podcast_downloads_dir(profile_id), *enabled, offline);
    if (!source) return tl::unexpected(source.error().into_app_error());
    auto rows = store::queue_candidates(pool, (*row)->channel_id);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    auto built =
        queue_build::build_local_queue(*rows, episode_id, (*row)->channel_title, profile_id, *enabled && !offline);

    const auto action = engine.action_lock();
    // Everything that can fail without touching the player is done by now; from here on queue and
    // engine change. A lost ticket is reported as success because the newer action has taken over.
    if (!engine.state().commit_intent(ticket)) {
        log::debug(kMovesLog, "episode superseded before it started; not installing it");
        return {};
    }
    if (services.clear_other_queues) services.clear_other_queues();
    // The generation names this installation. The clean-ups below pass it along so that they end
    // this queue and not one installed after it.
    const std::uint64_t generation = services.queue->install(std::move(built.items), built.index);
    services.queue_installed->notify();
    auto started = start_episode(services, **row, at_ms, std::move(*source), pool, profile_id, ticket);
    if (!started) {
        send_stop(services);
        services.queue->end_if_generation(generation);
        return started;
    }
    // The start may succeed and still be overtaken by a newer intent, in which case the queue
    // installed above must not outlive it.
    if (engine.state().overtaken(ticket)) services.queue->end_if_generation(generation);
    return {};
}

tl::expected<bool, AppError> step_queue(const PlaybackServices& services, PodcastStep step, std::uint64_t ticket) {
    if (current_is_server(services) && services.server.step_queue) return services.server.step_queue(ticket, step);
    const queue::RepeatMode repeat = active_repeat_mode(services);
    const auto direction = step == PodcastStep::Previous ? queue::StepDirection::Previous : queue::StepDirection::Next;
    audio::AudioEngine& engine = *services.engine;
    const auto action = engine.action_lock();
    // Asked again under the lock, since a server queue may have been installed after the first
    // test. The local step must not move such a queue. A server entry whose step hook is not set
    // also ends here.
    if (current_is_server(services)) return false;
    if (!engine.state().commit_intent(ticket)) return false;
    auto reached = services.queue->step(direction, repeat);
    // Only the natural end of an episode skips played entries. A Next or Previous starts what it
    // reaches, and so does repeat One, which may well reach the episode that has just finished.
    if (step == PodcastStep::TrackEnd && repeat != queue::RepeatMode::One)
        reached = step_past_finished(services, std::move(reached), direction, repeat);
    if (!reached) {
        send_stop(services);
        return false;
    }
    return start_or_clear(services, ticket);
}

tl::expected<void, AppError> jump_queue(const PlaybackServices& services, std::size_t index) {
    if (current_is_server(services) && services.server.jump_queue) return services.server.jump_queue(index);
    audio::AudioEngine& engine = *services.engine;
    // This ticket is drawn only on the local path; the server hook above is given the index alone.
    const std::uint64_t ticket = engine.state().new_intent();
    const auto action = engine.action_lock();
    if (current_is_server(services)) return {};
    if (!engine.state().commit_intent(ticket)) return {};
    // A refused jump starts nothing and leaves the engine's playback alone, though the intent has
    // been claimed by then.
    if (!services.queue->jump_to(index)) return {};
    if (auto started = start_or_clear(services, ticket); !started) return tl::unexpected(std::move(started.error()));
    return {};
}

tl::expected<bool, AppError> resume_queue_episode(const PlaybackServices& services, std::uint64_t ticket) {
    if (current_is_server(services)) {
        if (!services.server.resume_current) return false;
        return services.server.resume_current(ticket);
    }
    // An active queue without a current item (its index past the end) still owns
    // the resume: the intent is claimed and nothing starts.
    audio::AudioEngine& engine = *services.engine;
    const auto action = engine.action_lock();
    if (!engine.state().commit_intent(ticket)) return true;
    // A failed start leaves the queue in place here, unlike a step or jump, which clears it
    // through start_or_clear.
    if (auto played = play_episode(services, ticket); !played) return tl::unexpected(std::move(played.error()));
    return true;
}

}  // namespace larkspin::podcast::playback
