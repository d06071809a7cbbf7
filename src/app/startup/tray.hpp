#pragma once
// The tray: its menu built at start-up and what its items and the icon do.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::tray {

// Builds the menu, registers it (TrayMenuItems) as managed state and starts the
// icon. Main thread, during the setup step, which ends start-up with the error:
// "default window icon missing", or the icon's own failure to start. A session
// without a tray host is no error: the menu stays a record.
tl::expected<void, std::string> build_tray(const framework::AppHandle& app);

// A chosen menu item; ids that are not the menu's are ignored. Main thread.
void on_menu_event(const framework::AppHandle& app, std::string_view id);

// A left click on the icon, at release: brings the main window back.
void on_icon_left_click(const framework::AppHandle& app);

// Brings the two desktop lyrics entries in line with the lyrics window; a
// failure is logged. Nothing when the menu does not exist.
void sync_desktop_lyrics_checks(const framework::AppHandle& app, bool visible, bool locked);

}  // namespace larkspin::tray
