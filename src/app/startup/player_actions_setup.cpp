#include "app/startup/player_actions_setup.hpp"

#include <memory>

#include "app/library/tracks/likes.hpp"
#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "app/startup/podcast_setup.hpp"
#include "app/startup/remote_playback_setup.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::startup {
namespace {

// The like shortcut inverts the liked state as the like command does. The hook
// lives in the managed state, so it holds that state weakly and keeps only the
// event bus of the handle.
std::function<tl::expected<void, AppError>(std::int64_t)> like_toggle(const framework::AppHandle& app) {
    return [weak = std::weak_ptr<framework::ManagedState>(app.state),
            events = app.events](std::int64_t track_id) -> tl::expected<void, AppError> {
        const auto managed = weak.lock();
        const auto state = managed ? managed->try_get<AppState>() : nullptr;
        if (!state) return tl::unexpected(AppError::other("no application state"));
        framework::AppHandle emitter;
        emitter.events = events;
        auto liked = library::toggle_like_track(*state, &emitter, track_id);
        if (!liked) return tl::unexpected(liked.error());
        return {};
    };
}

}  // namespace

void install_player_actions(const framework::AppHandle& app) {
    if (!app.state) return;
    app.state->manage(std::make_shared<player_actions::ActionState>());
    player_actions::Collaborators given;
    given.files = external_files_for_player_actions(app);
    fill_podcast_collaborators(app, given);
    fill_remote_collaborators(app, given);
    given.toggle_like_track = like_toggle(app);
    app.state->manage(std::make_shared<player_actions::Collaborators>(player_actions::with_queue_defaults(std::move(given))));
}

}  // namespace larkspin::startup
