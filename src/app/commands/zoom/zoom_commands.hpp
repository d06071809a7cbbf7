#pragma once
// The command groups of zoom/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_ui_zoom, get_ui_zoom.
void register_ui_zoom_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
