#pragma once
// Play, pause, toggle and stop as the taskbar, media controls, tray, global
// shortcuts and MPD server share them. An open clip window takes play, pause,
// toggle and stop itself. Nothing here returns an error to a control surface:
// failures become warning records naming the surface.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player_actions {

inline constexpr std::string_view kClipControlEvent = "clip:control";

// The control handed to an open clip window, sent as a JSON string.
enum class ClipControl : std::uint8_t { Play, Pause, Toggle, Stop };
std::string_view clip_control_text(ClipControl control) noexcept;

// The interface tells whether a clip window is open.
void set_clip_open(const framework::AppHandle& app, bool open);

// Synchronous: called on the surface's own thread; they never wait.

// True when an open clip window took the control.
bool hand_to_clip(const framework::AppHandle& app, ClipControl control);
// Pause while playing, resume while paused, resume the last session when nothing
// is loaded, nothing while loading.
void toggle_playback(const framework::AppHandle& app, std::string surface);
// The Play button: plays whatever is there, resuming the last session when needed.
void request_play(const framework::AppHandle& app, std::string surface);
void pause(const framework::AppHandle& app);
// Tells an open clip to stop and stops the engine as well.
void stop(const framework::AppHandle& app);

// Blocking: run as tasks.

tl::expected<void, AppError> play(const framework::AppHandle& app);
// Resumes the last session when nothing is loaded, resumes a paused track, and
// leaves loading or playing alone.
tl::expected<void, AppError> play_or_resume(const framework::AppHandle& app);
// Back to the start of the current track; with a clip window open it then plays.
tl::expected<void, AppError> restart_current(const framework::AppHandle& app);

}  // namespace larkspin::player_actions
