#include "app/startup/player_actions_setup.hpp"

#include <memory>

#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/startup/external_playback_setup.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

void install_player_actions(const framework::AppHandle& app) {
    if (!app.state) return;
    app.state->manage(std::make_shared<player_actions::ActionState>());
    player_actions::Collaborators given;
    given.files = external_files_for_player_actions(app);
    app.state->manage(std::make_shared<player_actions::Collaborators>(player_actions::with_queue_defaults(std::move(given))));
}

}  // namespace larkspin::startup
