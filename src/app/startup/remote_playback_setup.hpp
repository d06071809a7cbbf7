#pragma once
// Wiring of the companion server's play queue: its playback services, its
// automatic advance at a track's end, and its place in the player's skips.
#include <memory>

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::analytics {
struct Services;
}
namespace larkspin::player_actions {
struct Collaborators;
}

namespace larkspin::startup {

// Keeps the playback services, and the clip probe of the library's clip
// lookup, in the managed state. Main thread, during setup,
// after the detached queues and the podcast playback.
void install_remote_playback(const framework::AppHandle& app, const std::shared_ptr<AppState>& state);
// The advance hook of the server queue; it finds the services when a track ends.
void install_remote_analytics_hooks(const framework::AppHandle& app, analytics::Services& hooks);
// The server queue's step for next and previous.
void fill_remote_collaborators(const framework::AppHandle& app, player_actions::Collaborators& given);

}  // namespace larkspin::startup
