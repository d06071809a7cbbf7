/*
 * Collects the shared objects a player action needs from the application handle, builds the
 * actions' common error and log texts, and moves blocking work off the calling thread. The
 * pointers share ownership, so a Context keeps its objects alive for as long as the action holds
 * it.
 */
#include "app/player_actions/context.hpp"

#include <utility>

#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::player_actions {

std::optional<Context> context_of(const framework::AppHandle& app) {
    if (!app.state) return std::nullopt;
    Context ctx{app.state->try_get<AppState>(), app.state->try_get<audio::AudioEngine>(),
                app.state->try_get<ActionState>(), app.state->try_get<Collaborators>()};
    if (!ctx.state || !ctx.engine || !ctx.actions) {
        log::error(kLogTarget, "player action before the player was set up");
        return std::nullopt;
    }
    // An empty set stands in, so callers dereference `others` unchecked and test only the
    // callbacks inside it.
    if (!ctx.others) ctx.others = std::make_shared<const Collaborators>();
    return ctx;
}

AppError not_set_up() { return AppError::other("the player is not set up yet"); }

std::string surface_message(std::string_view surface, std::string_view text) {
    std::string out(surface);
    out += ' ';
    out += text;
    return out;
}

void spawn_action(const framework::AppHandle& app, std::function<void()> job) {
    if (app.runtime) {
        app.runtime->spawn_blocking(std::move(job));
        return;
    }
    job();
}

}  // namespace larkspin::player_actions
