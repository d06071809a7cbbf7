#pragma once
// Bringing the main window forward: the end of the splash phase, the stored frame
// and placement put back, and the reveal that the tray and a second launch use.
#include <optional>
#include <vector>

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

// Puts the stored frame and placement of "main" back; every failure is logged.
// Blocking (reads the application settings).
void restore_main_window(const framework::AppHandle& app);

// Shows, restores and focuses "main" and applies its memory target; nothing when
// there is no main window. Any thread.
void reveal_main_window(const framework::AppHandle& app);

}  // namespace larkspin::window
