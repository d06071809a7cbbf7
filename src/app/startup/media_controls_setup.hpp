#pragma once
// The desktop's media controls wired to the player: presses become player
// actions with the surface "media_controls" (a volume set there and a raise are
// ignored), the controls' position refresh reads the engine's clock, and what
// the controls offer (next, previous, play, pause, seek, volume, speed) follows
// the player.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::media_controls {
struct ControlEvent;
struct PlayerFacts;
}

namespace larkspin::media_controls {

inline constexpr std::string_view kMediaControlsSurface = "media_controls";

// Starts the controls and registers their MediaControlsHandle as managed state.
// Nothing (no log) without a "main" window; the desktop here has no native
// window handle to hand over, and the session bus does not need one. Call once
// the engine is managed. Main thread, during the setup step.
void install(const framework::AppHandle& app);

// One press, on the media-controls thread: play, pause, toggle and stop act at
// once, next and previous run as tasks, seeks go to the engine directly (and are
// announced), a volume and a raise are ignored; every result is dropped.
void on_control_event(const framework::AppHandle& app, const ControlEvent& event);

// The engine's position while it plays; none when it does not play or is not
// managed. Reads shared counters only; never sends the engine a command.
std::optional<std::uint64_t> playing_position(const framework::AppHandle& app);

// What the controls offer now: the player actions' abilities (never a raise),
// the engine's volume and speed with the speed's range. Blocking (reads
// the queue); start-up sends it again after every event that may change it.
PlayerFacts player_facts(const framework::AppHandle& app);

}  // namespace larkspin::media_controls
