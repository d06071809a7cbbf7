/*
 * Gives the command handlers their way to the managed state and engine, and the sends that tell
 * idle clients which subsystem changed.
 */
#include "app/mpd/commands/command_scope.hpp"

#include <string>

#include "app/audio/next_track/requests.hpp"
#include "app/player/announce.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::mpd::commands {

std::optional<PlayerServices> player_services(const framework::AppHandle& app) {
    if (!app.state) return std::nullopt;
    PlayerServices services{app.state->try_get<AppState>(), app.state->try_get<audio::AudioEngine>()};
    // Both or nothing: a caller that gets services can dereference either pointer without a
    // further test.
    if (!services.state || !services.engine) return std::nullopt;
    return services;
}

void announce_player(const MpdContext& context) { context.changes->send(idle::IdleSubsystem::Player); }

void announce_mixer(const MpdContext& context) { context.changes->send(idle::IdleSubsystem::Mixer); }

void announce_options(const MpdContext& context) { context.changes->send(idle::IdleSubsystem::Options); }

void announce_queue(const MpdContext& context) { context.changes->note_queue_changed(); }

// For successful edits only. The interface event and the request for a new plan go out before the
// MPD clients are woken.
void queue_edited(const MpdContext& context) {
    player::emit_queue_changed(context.app);
    next_track::request_revision(context.app);
    announce_queue(context);
}

}  // namespace larkspin::mpd::commands
