#pragma once
// The command groups of shortcut/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// global_shortcuts_status, global_shortcuts_suspend, global_shortcuts_set, global_shortcuts_clear.
void register_global_shortcut_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
