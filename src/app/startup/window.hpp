#pragma once
// Bringing the main window forward: the end of the splash phase, the stored frame
// and placement put back, and the reveal that the tray and a second launch use.
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/window_chrome.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::window {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kSplashLabel = "splashscreen";

using Monitor = framework::Monitor;

// True when the bounds overlap one monitor by at least 80 logical pixels each
// way; true as well when the monitors cannot be listed (none given); false for
// an empty list.
bool bounds_visible(const framework::WindowBounds& bounds, const std::optional<std::vector<Monitor>>& monitors);

// Shows and focuses "main" and closes "splashscreen"; false (logged) when "main"
// is missing or cannot be shown, or the splash cannot be closed. Any thread.
bool finish_splash_handoff(const framework::AppHandle& app);

// The stored frame put back on "main": "window chrome: no main window" when there
// is none, else the chrome fallback flag is cleared (the kind changes nothing
// else here). The command that sets the frame applies it the same way.
tl::expected<void, AppError> apply_chrome(const framework::AppHandle& app, preferences::WindowChrome chrome);

// Puts the stored frame and placement of "main" back; every failure is logged.
// Blocking (reads the application settings).
void restore_main_window(const framework::AppHandle& app);

// Shows, restores and focuses "main" and applies its memory target; nothing when
// there is no main window. Any thread.
void reveal_main_window(const framework::AppHandle& app);

}  // namespace larkspin::window
