#pragma once
// The desktop's media controls wired to the player: presses become player
// actions with the surface "media_controls", and the controls' position refresh
// reads the engine's clock.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::media_controls {
struct ControlEvent;
}

namespace larkspin::media_controls {

inline constexpr std::string_view kMediaControlsSurface = "media_controls";

// Starts the controls and registers their MediaControlsHandle as managed state.
// Nothing (no log) without a "main" window; the desktop here has no native
// window handle to hand over, and the session bus does not need one. Call once
// the engine is managed. Main thread, during the setup step.
void install(const framework::AppHandle& app);

// One press, on the media-controls thread: play, pause, toggle and stop act at
// once, next and previous run as tasks, seeks go to the engine directly; every
// result is dropped.
void on_control_event(const framework::AppHandle& app, const ControlEvent& event);

// The engine's position while it plays; none when it does not play or is not
// managed. Reads shared counters only; never sends the engine a command.
std::optional<std::uint64_t> playing_position(const framework::AppHandle& app);

}  // namespace larkspin::media_controls
