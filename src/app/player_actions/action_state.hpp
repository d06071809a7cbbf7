#pragma once
// What the player actions keep between calls: whether a clip window is open, the
// one resume that may run at a time, and the lock that orders volume steps. One
// per process, registered as managed state at start-up; any thread may use it.
#include <atomic>
#include <mutex>
#include <string_view>

namespace larkspin::player_actions {

inline constexpr std::string_view kLogTarget = "larkspin_lib::player_actions";

struct ActionState {
    // Set by the interface while a clip window is open; play, pause, toggle and
    // stop then go to the clip instead of the engine.
    std::atomic<bool> clip_open{false};
    // True while one resume of the last session runs; a second press gives way.
    std::atomic<bool> resume_in_flight{false};
    // Held for the whole of one volume step, so two quick presses give two steps
    // each computed from the volume the previous one set.
    std::mutex volume_step_lock;
};

}  // namespace larkspin::player_actions
