#pragma once
// The desktop lyrics window: a small web view that shows the current lyrics
// over the desktop, opened where it was last placed (or low in the middle of the
// primary monitor), lockable so that clicks pass through it, and announced to
// every web view with "desktop-lyrics:state". The lock is never persisted. Any
// thread; opening reads the application settings (blocking).
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::lyrics {

struct DesktopLyricsStatus {
    bool open = false;
    bool locked = false;
    bool wayland = false;  // always false on this platform
    bool operator==(const DesktopLyricsStatus&) const = default;
};

constexpr auto describe(wire::Tag<DesktopLyricsStatus>) {
    using S = DesktopLyricsStatus;
    return wire::record<S>("DesktopLyricsStatus", wire::field("open", &S::open), wire::field("locked", &S::locked),
                           wire::field("wayland", &S::wayland));
}

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::desktop_lyrics {

inline constexpr const char* kLyricsWindowLabel = "lyrics";
inline constexpr const char* kDesktopLyricsStateEvent = "desktop-lyrics:state";
inline constexpr const char* kStillClosing = "desktop lyrics: the previous window is still closing";

// Open when the window exists; locked only while open.
DesktopLyricsStatus status(const framework::AppHandle& app);

// The tray's check marks, then "desktop-lyrics:state" to every web view.
void broadcast_state(const framework::AppHandle& app, const DesktopLyricsStatus& status);

// Shows an open window again; otherwise waits (3 s at most, on the program's
// clock) for a closing one to go, then builds a new, unlocked one.
tl::expected<void, AppError> open_window(const framework::AppHandle& app);

// Asks the window to close; its destruction resets the state and broadcasts.
tl::expected<void, AppError> close_window(const framework::AppHandle& app);

// Ignores or accepts the mouse; without a window the lock is simply off.
tl::expected<void, AppError> apply_lock(const framework::AppHandle& app, bool locked);

// The tray items: close or open under the toggle lock, and flip the lock.
// Failures are logged.
void toggle_from_tray(const framework::AppHandle& app);
void toggle_lock_from_tray(const framework::AppHandle& app);

// Whether the bounds overlap a monitor by at least 80 × 80 logical pixels; not
// when the monitors cannot be listed or there are none.
bool bounds_visible(const framework::WindowBounds& bounds, const framework::Windows& windows);

// The window's own events: the user asked it to close; it is gone.
void on_close_requested(const framework::AppHandle& app);
void on_destroyed(const framework::AppHandle& app);

}  // namespace larkspin::lyrics::desktop_lyrics
