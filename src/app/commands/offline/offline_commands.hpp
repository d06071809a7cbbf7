#pragma once
// The command groups of offline/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_offline_mode, set_offline_mode.
void register_offline_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
