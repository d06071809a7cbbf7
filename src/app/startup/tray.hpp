#pragma once
// The tray: its menu built at start-up and what its items and the icon do.
#include <string_view>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::tray {

// Builds the menu and registers it (TrayMenuItems) as managed state. Main thread,
// during the setup step.
void build_tray(const framework::AppHandle& app);

// A chosen menu item; ids that are not the menu's are ignored. Main thread.
void on_menu_event(const framework::AppHandle& app, std::string_view id);

// A left click on the icon, at release: brings the main window back.
void on_icon_left_click(const framework::AppHandle& app);

// Brings the two desktop lyrics entries in line with the lyrics window; a
// failure is logged. Nothing when the menu does not exist.
void sync_desktop_lyrics_checks(const framework::AppHandle& app, bool visible, bool locked);

}  // namespace larkspin::tray
