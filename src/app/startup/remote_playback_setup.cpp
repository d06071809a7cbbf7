/*
 * Builds the services that play the companion server's queue, keeps them in the managed state, and
 * fills in callbacks through which the analytics and the player's actions reach them. The
 * callbacks hold only a weak reference to the managed state and look the services up again on each
 * call. They can therefore be filled in before the services exist, and until then they report an
 * inactive remote session. The automatic advance and the user's skips both end in the same
 * transfers step; the advance fixes the direction to Next.
 */
#include "app/startup/remote_playback_setup.hpp"

#include <utility>

#include "app/audio/analytics/services.hpp"
#include "app/audio/sources/app_url_sources.hpp"
#include "app/library/media/clip_probe.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/remote/media_tickets.hpp"
#include "app/remote_library/transfers/playback_services.hpp"
#include "app/remote_library/transfers/session.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::startup {
namespace {

using remote_library::transfers::RemotePlaybackServices;

// Null both when the managed state is gone and when no services were kept in it, so callers need a
// single check.
std::shared_ptr<RemotePlaybackServices> remote_services(const std::weak_ptr<framework::ManagedState>& weak) {
    const auto state = weak.lock();
    return state ? state->try_get<RemotePlaybackServices>() : nullptr;
}

// The library's clip lookup asks the server through the clip ticket.
class RemoteClipProbe final : public library::clips::ClipProbe {
public:
    explicit RemoteClipProbe(remote::RemoteAccess access) : access_(std::move(access)) {}
    tl::expected<std::optional<std::string>, std::string> fetch_clip(const std::string& remote_track_id) override {
        auto clip = remote::clip::fetch_clip(access_, remote_track_id);
        if (!clip) return tl::unexpected(clip.error().to_string());
        // A successful answer without a clip becomes an empty optional, which keeps "no clip"
        // apart from a failed request.
        if (!*clip) return std::optional<std::string>{};
        return std::optional<std::string>((*clip)->url);
    }

private:
    remote::RemoteAccess access_;
};

}  // namespace

void install_remote_playback(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    if (!app.state || !state) return;
    const auto engine = app.state->try_get<audio::AudioEngine>();
    const auto queues = app.state->try_get<queue::DetachedQueues>();
    // The engine and the queues must already be managed, or nothing is installed. Kept services
    // thus always have both, which is why the callbacks use queues without a null check.
    if (!engine || !queues) return;
    auto services = std::make_shared<RemotePlaybackServices>();
    services->access = remote::access_of(app);
    services->engine = engine;
    services->queues = queues;
    services->track_ids = shared_synthetic_track_ids(app);
    services->url_sources = audio::app_url_sources(app);
    // The managed state will own these services, so a shared pointer here would form a cycle that
    // keeps both alive.
    services->podcast_queue_installed = [weak = std::weak_ptr<framework::ManagedState>(app.state)] {
        const auto managed = weak.lock();
        if (const auto podcast = managed ? managed->try_get<podcast::PlaybackServices>() : nullptr)
            podcast->queue_installed->notify();
    };
    app.state->manage(std::move(services));
    // The explicit pointer type hands the probe over as the ClipProbe interface, not as
    // RemoteClipProbe.
    app.state->manage(std::shared_ptr<library::clips::ClipProbe>(std::make_shared<RemoteClipProbe>(remote::access_of(app))));
}

void install_remote_analytics_hooks(const framework::AppHandle& app, analytics::Services& hooks) {
    const auto weak = std::weak_ptr<framework::ManagedState>(app.state);
    hooks.remote.is_active = [weak] {
        const auto services = remote_services(weak);
        return services && services->queues->remote_session->is_active();
    };
    hooks.remote.advance = [weak](audio::LoadIntent intent) -> tl::expected<void, std::string> {
        const auto services = remote_services(weak);
        // Missing services count as success: there is no server queue to advance.
        if (!services) return {};
        auto stepped = remote_library::transfers::step(*services, intent, queue::StepDirection::Next);
        if (!stepped) return tl::unexpected(stepped.error().to_string());
        // Whether the step moved is dropped here; only a failure reaches the caller.
        return {};
    };
}

void fill_remote_collaborators(const framework::AppHandle& app, player_actions::Collaborators& given) {
    const auto weak = std::weak_ptr<framework::ManagedState>(app.state);
    given.remote.is_active = [weak] {
        const auto services = remote_services(weak);
        return services && services->queues->remote_session->is_active();
    };
    given.remote.step = [weak](std::uint64_t intent,
                               queue::StepDirection direction) -> tl::expected<bool, std::string> {
        const auto services = remote_services(weak);
        // False without an error, the same answer as a step that returns false.
        if (!services) return false;
        auto stepped = remote_library::transfers::step(*services, intent, direction);
        if (!stepped) return tl::unexpected(stepped.error().to_string());
        return *stepped;
    };
}

}  // namespace larkspin::startup
