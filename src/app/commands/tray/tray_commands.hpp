#pragma once
// The command groups of tray/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_minimize_to_tray, get_minimize_to_tray.
void register_minimize_to_tray_commands(dispatch::CommandTable& table);
// set_tray_labels.
void register_tray_labels_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
