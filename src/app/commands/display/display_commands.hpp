#pragma once
// The command groups of display/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// display_backend_status, display_backend_set_xwayland.
void register_display_backend_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
