#pragma once
// The command groups of window/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// Window bounds and chrome: set/get/clear_main_window_bounds, set/get/clear_mini_player_bounds,
// set_desktop_lyrics_bounds, get/set_window_chrome; set_window_frame_colors (synchronous).
void register_window_pref_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
