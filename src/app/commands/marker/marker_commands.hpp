#pragma once
// The command groups of marker/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get/set_whats_new_marker, get/set_ui_zoom, get/set_auto_start, get/set_sort_ignore_articles,
// get/set_minimize_to_tray.
void register_whats_new_marker_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
