#pragma once
// The default window icon: the program's icon from the compiled-in interface,
// set for every window GTK makes. Internal to this module; GTK thread only.
#include "platform/assets/asset_table.hpp"

namespace larkspin::web_windows {

// The key of the icon in the interface's table.
inline constexpr std::string_view kWindowIconKey = "/icons/64x64.png";

// Sets it; a missing or unreadable icon is logged and leaves the desktop's own.
void set_default_window_icon(const assets::AssetTable& table);

}  // namespace larkspin::web_windows
