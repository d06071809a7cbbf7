#pragma once
// What every player action reaches through the application handle: the state,
// the engine, the actions' own state and the services of the other parts.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

struct Context {
    std::shared_ptr<AppState> state;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<ActionState> actions;
    std::shared_ptr<const Collaborators> others;  // never null
};

// None before start-up registered the state, the engine and the actions' state
// (a fault of the start-up order); a missing set of services reads as empty.
std::optional<Context> context_of(const framework::AppHandle& app);

// The error of an action that found the player not set up.
AppError not_set_up();

// A log message that starts with the surface that asked: "taskbar play: failed".
std::string surface_message(std::string_view surface, std::string_view text);

// Runs `job` as a task on the shared runtime's blocking pool (actions wait on the
// engine's action lock and the database); inline when there is no runtime.
void spawn_action(const framework::AppHandle& app, std::function<void()> job);

}  // namespace larkspin::player_actions
