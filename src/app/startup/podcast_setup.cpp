/*
 * Wires podcast playback into the application around one shared PlaybackServices object, which the
 * analytics hooks and the player actions reach through the managed state. They hold that state
 * weakly and look the services up on each call, so they can be handed out before
 * install_podcast_playback has run; until then they report an inactive queue or do nothing. The
 * installer needs the engine and the detached queues registered beforehand, and it starts the
 * switch listener and the position saver last.
 */
#include "app/startup/podcast_setup.hpp"

#include <utility>

#include "app/podcast/episode_playback.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/podcast/position_save.hpp"
#include "app/podcast/position_saver.hpp"
#include "app/audio/radio_metadata.hpp"
#include "app/podcast/queue_moves.hpp"
#include "app/podcast/announce_episode.hpp"
#include "app/podcast/server/server_play.hpp"
#include "app/podcast/server/write_queue.hpp"
#include "app/podcast/stream_openers.hpp"
#include "app/preferences/offline.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::startup {
namespace {

using podcast::PlaybackServices;

// Yields null both when the managed state is gone and when the services are not registered yet,
// and callers treat the two alike. The returned pointer keeps the services alive for the length of
// the call that asked.
std::shared_ptr<PlaybackServices> playback_services(const std::weak_ptr<framework::ManagedState>& weak) {
    const auto state = weak.lock();
    return state ? state->try_get<PlaybackServices>() : nullptr;
}

// Keeps the listener of the podcasts switch for the life of the process.
struct PodcastSwitchListener {
    framework::Subscription subscription;
};

// The caller must have checked app.state. The listener stays in the managed state, so it refers to
// the services and the runtime weakly; a job that comes when the runtime is gone is dropped.
// Without an event bus there is nothing to listen to and nothing is registered.
void listen_to_podcasts_switch(const framework::AppHandle& app, const std::shared_ptr<PlaybackServices>& services) {
    if (!app.events) return;
    auto listener = std::make_shared<PodcastSwitchListener>();
    listener->subscription = app.events->listen(
        "profile-setting:changed", [weak = std::weak_ptr<const PlaybackServices>(services),
                                    runtime = std::weak_ptr<runtime::Runtime>(app.runtime)](const framework::Event& e) {
            podcast::playback::on_podcasts_setting_changed(e.payload_json, weak, [&runtime](std::function<void()> job) {
                if (const auto pool = runtime.lock()) pool->spawn_blocking(std::move(job));
            });
        });
    app.state->manage(std::move(listener));
}

}  // namespace

void install_podcast_analytics_hooks(const framework::AppHandle& app, analytics::Services& hooks) {
    const auto weak = std::weak_ptr<framework::ManagedState>(app.state);
    hooks.podcast.is_active = [weak] {
        const auto services = playback_services(weak);
        return services && services->queue->is_active();
    };
    // Missing services count as success, since there is no queue to step. The value of a
    // successful step is dropped here, whereas the player actions' step returns it; only an error
    // reaches the analytics, as text.
    hooks.podcast.advance = [weak](audio::LoadIntent intent) -> tl::expected<void, std::string> {
        const auto services = playback_services(weak);
        if (!services) return {};
        auto stepped = podcast::playback::step_queue(*services, podcast::PodcastStep::TrackEnd, intent);
        if (!stepped) return tl::unexpected(stepped.error().to_string());
        return {};
    };
    // The hook returns nothing, so a position that arrives while no services are registered is
    // left unsaved without the caller being told.
    hooks.save_episode_position = [weak](std::int64_t profile_id, const queue::EpisodeHome& home,
                                         std::uint64_t position_ms, std::uint64_t duration_ms, bool finished) {
        if (const auto services = playback_services(weak))
            podcast::playback::save_position(*services, profile_id, position_ms, duration_ms, finished, true, home);
    };
}

// Returns before registering anything when the state, the engine or the queues are missing; the
// hooks then go on finding no services. The services are completed first and registered near the
// end.
void install_podcast_playback(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    if (!app.state || !state) return;
    const auto engine = app.state->try_get<audio::AudioEngine>();
    const auto queues = app.state->try_get<queue::DetachedQueues>();
    if (!engine || !queues) return;
    auto services = std::make_shared<PlaybackServices>();
    services->state = state;
    services->engine = engine;
    // Only the event bus is copied. The managed state will own these services, so a strong
    // reference back to it from here would form a cycle that keeps both alive.
    services->app.events = app.events;
    services->queue = queues->podcast_session;
    // Empties the two other detached queues and leaves podcast_session alone, as that is the queue
    // these services play from.
    services->clear_other_queues = [queues] {
        queues->remote_session->clear();
        queues->external_session->clear();
    };
    services->track_ids = shared_synthetic_track_ids(app);
    services->is_offline = [] { return offline::is_offline(); };
    // Bookmark changes of server-held episodes, one at a time in hand-over order;
    // the clear command queues on it too.
    auto writes = std::make_shared<podcast::server::ServerWriteQueue>(&podcast::playback::counts_as_finished);
    services->server.hand_over_position = [writes, access = remote::access_of(app)](podcast::ServerPositionWrite w) {
        return writes->enqueue_position_write(
            {access, w.episode.scope, w.episode.episode_id, w.position_ms, w.duration_ms, w.ended});
    };
    // Moved only after the hook above has copied the pointer, because the move leaves the local
    // one empty. The hook and the managed state share one queue, which is what keeps the writes in
    // a single order.
    app.state->manage(std::move(writes));
    auto server = std::make_shared<podcast::server::ServerPlayback>();
    server->access = remote::access_of(app);
    // Has to precede the move below, after which the local pointer is null.
    podcast::server::fill_server_hooks(*services, server);
    app.state->manage(std::move(server));
    services->open_episode_stream = podcast::playback::episode_stream_opener(services);
    // Weak for the same reason as the event-bus-only handle above: this hook lives in an object
    // that the managed state owns. Once that state is gone, a load is not announced.
    services->announce_episode = [weak = std::weak_ptr<framework::ManagedState>(app.state)](const audio::EpisodeLoad& load) {
        framework::AppHandle handle;
        handle.state = weak.lock();
        if (handle.state) podcast::announce_episode(handle, load);
    };
    // Threads of their own: a pump lives as long as its episode plays, which must
    // not hold a worker of the shared blocking pool.
    auto stream_threads = std::make_shared<podcast::stream::StreamThreads>();
    services->spawn_stream_job = [weak = std::weak_ptr<podcast::stream::StreamThreads>(stream_threads)](
                                   std::function<void(std::stop_token)> job) {
        if (const auto threads = weak.lock()) (void)threads->start("larkspin-podcast-stream", std::move(job));
    };
    // This is the owning reference: without it the weak pointer in spawn_stream_job would expire
    // when this function returns, and later jobs would be dropped.
    app.state->manage(stream_threads);
    // Optional: now_playing is set only if the radio slot is already registered, so install_radio
    // has to run earlier for it to take effect.
    if (const auto slot = app.state->try_get<radio_metadata::RadioSlot>())
        services->now_playing = [slot] { return slot->current(); };
    // From here on playback_services() finds the object, so the hooks handed out earlier become
    // effective. All the assignments in this function come before this line, so no hook meets
    // half-filled services.
    app.state->manage(services);
    listen_to_podcasts_switch(app, services);
    podcast::playback::position_saver(app, services);
}

void fill_podcast_collaborators(const framework::AppHandle& app, player_actions::Collaborators& given) {
    const auto weak = std::weak_ptr<framework::ManagedState>(app.state);
    given.podcast.is_active = [weak] {
        const auto services = playback_services(weak);
        return services && services->queue->is_active();
    };
    // False without an error means that the podcast queue did not take the step, which is also the
    // answer while no services exist. Previous maps to Previous and any other direction to Next.
    given.podcast.step = [weak](std::uint64_t intent,
                                queue::StepDirection direction) -> tl::expected<bool, std::string> {
        const auto services = playback_services(weak);
        if (!services) return false;
        const auto step =
            direction == queue::StepDirection::Previous ? podcast::PodcastStep::Previous : podcast::PodcastStep::Next;
        auto stepped = podcast::playback::step_queue(*services, step, intent);
        if (!stepped) return tl::unexpected(stepped.error().to_string());
        return *stepped;
    };
    // NotHandled covers both missing services and a resume that found nothing to do, so the caller
    // sees one answer for either; a failed resume is passed on as an error instead.
    given.resume_podcast = [weak](std::uint64_t intent) -> tl::expected<player_actions::PodcastResume, AppError> {
        const auto services = playback_services(weak);
        if (!services) return player_actions::PodcastResume::NotHandled;
        auto resumed = podcast::playback::resume_queue_episode(*services, intent);
        if (!resumed) return tl::unexpected(std::move(resumed.error()));
        return *resumed ? player_actions::PodcastResume::Handled : player_actions::PodcastResume::NotHandled;
    };
}

}  // namespace larkspin::startup
