#pragma once
// What the control surfaces can do with the player now: whether next and
// previous would start another entry of the queue a skip goes to, whether play
// has something to play or resume, and whether pause and seek apply to what is
// loaded. The desktop's media controls offer exactly these. Blocking (reads the
// queue and the profile's settings); run as a task.
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

struct Abilities {
    bool next = false;
    bool previous = false;
    bool play = false;
    bool pause = false;
    bool seek = false;
    bool operator==(const Abilities&) const = default;
};

// All false before the player is set up.
Abilities abilities(const framework::AppHandle& app);

}  // namespace larkspin::player_actions
