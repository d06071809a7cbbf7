#pragma once
// The script a desktop window runs before its page: it hands the page the
// bridge's address, the token and the window's label (ui/assets/main.js reads
// them as `window.larkspinBridge`), and hands links that open a new window to
// the desktop's opener ("plugin:opener|open_url"). It carries the token: never
// logged.
#include <string>
#include <string_view>

namespace larkspin::web_windows {

std::string bridge_script(std::string_view bridge_origin, std::string_view token, std::string_view window_label);

}  // namespace larkspin::web_windows
