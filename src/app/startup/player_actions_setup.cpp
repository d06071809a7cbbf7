#include "app/startup/player_actions_setup.hpp"

#include <memory>

#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

void install_player_actions(const framework::AppHandle& app) {
    if (!app.state) return;
    app.state->manage(std::make_shared<player_actions::ActionState>());
    app.state->manage(std::make_shared<player_actions::Collaborators>(player_actions::with_queue_defaults({})));
}

}  // namespace larkspin::startup
