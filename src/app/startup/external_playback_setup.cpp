/*
 * Wires the external-files queue into the rest of the player in two steps around the engine's
 * start. The first registers the queues and the analytics hooks; the second, which needs the
 * engine, registers the services that step the queue. Both steps use the same session object from
 * the managed state, so a queue filled through the services is the one the analytics hook sees as
 * active. Callbacks that may run before the services exist, or after the state is gone, look them
 * up when called.
 */
#include "app/startup/external_playback_setup.hpp"

#include <algorithm>
#include <string>

#include "app/audio/analytics/services.hpp"
#include "app/player_actions/play_tracks.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/transfers/linked_copy.hpp"
#include "app/external_playback/file_session.hpp"
#include "app/external_playback/opened_batch.hpp"
#include "app/external_playback/services.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/startup/podcast_setup.hpp"
#include "app/startup/remote_playback_setup.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::startup {
namespace {

constexpr std::string_view kExternalNoState = "the application state is gone";

// Gets the registered queues or registers new ones. The second lookup returns the instance the
// managed state holds, so the caller shares it with later callers. `app.state` must be set.
std::shared_ptr<queue::DetachedQueues> external_detached_queues(const framework::AppHandle& app) {
    if (auto queues = app.state->try_get<queue::DetachedQueues>()) return queues;
    app.state->manage(std::make_shared<queue::DetachedQueues>());
    return app.state->try_get<queue::DetachedQueues>();
}

// The analytics task starts inside the engine's start, before the services exist:
// its advance finds them when a track ends.
analytics::DetachedQueue external_files_for_analytics(const framework::AppHandle& app,
                                                      const std::shared_ptr<queue::DetachedQueues>& queues) {
    analytics::DetachedQueue hook;
    // Holds the session itself, not the services, so the question can be answered before the
    // services are registered.
    hook.is_active = [files = queues->external_session] { return files->is_active(); };
    // Weak, because the hook ends up inside an object that the managed state keeps.
    hook.advance = [weak = std::weak_ptr<framework::ManagedState>(app.state)](
                       audio::LoadIntent intent) -> tl::expected<void, std::string> {
        const auto state = weak.lock();
        const auto services = state ? state->try_get<external_playback::Services>() : nullptr;
        // Services that are missing count as success with nothing advanced, not as an error.
        if (!services) return {};
        // Only a failure is passed on; the value of a successful step is dropped, since this hook
        // has no place for it.
        auto stepped = external_playback::step(*services, intent, queue::StepDirection::Next);
        if (!stepped) return tl::unexpected(stepped.error().to_string());
        return {};
    };
    return hook;
}

// Builds the callback through which the file session starts playback of library tracks: each
// request is copied field by field into a `PlayTracksCall`.
external_playback::PlayTracks external_library_play(const std::shared_ptr<framework::AppHandle>& app,
                                           const std::shared_ptr<AppState>& state,
                                           const std::shared_ptr<audio::AudioEngine>& engine) {
    // The handle owns the managed state that keeps these services: held weakly.
    return [weak_app = std::weak_ptr<framework::AppHandle>(app), state,
            engine](const external_playback::LibraryPlayRequest& request) -> tl::expected<void, AppError> {
        const auto handle = weak_app.lock();
        if (!handle) return tl::unexpected(AppError::other(std::string(kExternalNoState)));
        play::PlayTracksCall call;
        call.source_type = request.source_type;
        call.source_id = request.source_id;
        call.track_ids = request.track_ids;
        // The request's index is signed and the call's is not: -1 becomes 0, where a bare cast
        // would give a huge index. There is no upper bound here.
        call.start_index = static_cast<std::uint64_t>(std::max<std::int64_t>(request.start_index, 0));
        call.album_ordered = request.album_ordered;
        call.intent = request.intent;
        call.discard_hand_queued = request.discard_hand_queued;
        // Captures the local `handle` by reference, so this lambda is valid only until the
        // `play_tracks` call below returns and must not be stored.
        const auto server_copy = [&handle](db::Pool& pool, std::int64_t track_id, std::int64_t profile_id) {
            return remote_library::transfers::linked_server_copy(remote::access_of(*handle), pool, track_id,
                                                                 profile_id);
        };
        return play::play_tracks(*handle, *state, *engine, call, server_copy);
    };
}

}  // namespace

// Asks the managed state first, so that a second caller gets the counter already in use; two
// counters could hand out the same id twice. `app.state` must be set.
std::shared_ptr<external_playback::SyntheticTrackIds> shared_synthetic_track_ids(const framework::AppHandle& app) {
    if (auto ids = app.state->try_get<external_playback::SyntheticTrackIds>()) return ids;
    app.state->manage(std::make_shared<external_playback::SyntheticTrackIds>());
    return app.state->try_get<external_playback::SyntheticTrackIds>();
}

void install_detached_queues(const framework::AppHandle& app) {
    if (!app.state) return;
    // The queues come first because the external-files hook takes its session from them.
    const auto queues = external_detached_queues(app);
    (void)shared_synthetic_track_ids(app);
    auto hooks = std::make_shared<analytics::Services>();
    hooks->external_files = external_files_for_analytics(app, queues);
    // The podcast and remote parts add their hooks to the same object, which is registered only
    // when all three are done.
    install_podcast_analytics_hooks(app, *hooks);
    install_remote_analytics_hooks(app, *hooks);
    app.state->manage(std::move(hooks));
}

void install_external_playback(const std::shared_ptr<framework::AppHandle>& app,
                               const std::shared_ptr<AppState>& state) {
    if (!app || !app->state || !state) return;
    // Without a registered engine nothing is installed, and the player actions then get a queue
    // with empty callbacks.
    const auto engine = app->state->try_get<audio::AudioEngine>();
    if (!engine) return;
    const auto queues = external_detached_queues(*app);

    auto services = std::make_shared<external_playback::Services>();
    services->engine = engine;
    services->files = queues->external_session;
    // Clears the podcast and remote sessions and leaves the external one alone, so it can run
    // while a file queue is being set up.
    services->clear_other_queues = [queues] {
        queues->podcast_session->clear();
        queues->remote_session->clear();
    };
    // The pool is asked for on each use and not kept, so a change of the active profile is
    // followed.
    services->profile_pool = [state] { return state->profile_pool(); };
    services->artwork_folder = state->paths().metadata_artwork_dir();
    services->track_ids = shared_synthetic_track_ids(*app);
    services->play_tracks = external_library_play(app, state, engine);
    app->state->manage(services);

    // Holds the runtime weakly: with no runtime, or after it has gone, the job is dropped without
    // running and without an error.
    auto spawn = [weak = std::weak_ptr<runtime::Runtime>(app->runtime)](std::function<void()> job) {
        if (const auto runtime = weak.lock()) runtime->spawn_blocking(std::move(job));
    };
    app->state->manage(std::make_shared<external_playback::launch_args::OpenedFiles>(services, std::move(spawn)));
}

// Must be called after the services are registered, since the lookup happens once, here, and not
// on each step as in the analytics hook.
player_actions::DetachedQueue external_files_for_player_actions(const framework::AppHandle& app) {
    player_actions::DetachedQueue files_queue;
    const auto services = app.state ? app.state->try_get<external_playback::Services>() : nullptr;
    if (!services) return files_queue;
    files_queue.is_active = [files = services->files] { return files->is_active(); };
    // Returns the step's own bool on success, unlike the analytics hook.
    files_queue.step = [services](std::uint64_t intent,
                            queue::StepDirection direction) -> tl::expected<bool, std::string> {
        auto stepped = external_playback::step(*services, intent, direction);
        if (!stepped) return tl::unexpected(stepped.error().to_string());
        return *stepped;
    };
    files_queue.can_step = [services](queue::StepDirection direction) {
        return external_playback::can_step(*services, direction);
    };
    return files_queue;
}

}  // namespace larkspin::startup
