#pragma once
// Wiring of episode playback: the playback services in the managed state, the
// podcast queue as the play analytics and the player actions step it, the saved
// positions of episodes that end, and the reaction to the podcasts switch.
#include <memory>

#include "app/audio/analytics/services.hpp"
#include "app/player_actions/collaborators.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Before the engine starts: the hooks the play analytics copy at their start. They
// find the playback services when a track ends. Main thread, once.
void install_podcast_analytics_hooks(const framework::AppHandle& app, analytics::Services& hooks);

// After the engine and the detached queues are registered. Main thread, once.
void install_podcast_playback(const framework::AppHandle& app, const std::shared_ptr<AppState>& state);

// The podcast queue and its resume as the player actions use them; a queue that
// is never active before install_podcast_playback.
void fill_podcast_collaborators(const framework::AppHandle& app, player_actions::Collaborators& given);

}  // namespace larkspin::startup
