#pragma once
// Liking the track that plays, from a global shortcut or another surface. Does not
// take the engine's action lock. Blocking; run as a task.
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

// Inverts the liked state of the library track of the current or last load; does
// nothing when that load was no library track (an episode, a stream, a server track).
void toggle_like(const framework::AppHandle& app, std::string_view surface);

}  // namespace larkspin::player_actions
