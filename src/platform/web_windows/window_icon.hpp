#pragma once
// The default window icon: the program's icon from the application context, set
// for every window GTK makes. Internal to this module; GTK thread only.
#include <optional>

#include "platform/context/app_context.hpp"

namespace larkspin::web_windows {

// Sets it; a missing icon is logged and leaves the desktop's own.
void set_default_window_icon(const std::optional<context::Icon>& icon);

}  // namespace larkspin::web_windows
