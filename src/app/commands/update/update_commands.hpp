#pragma once
// The command groups of update/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// check_for_update, install_update, set/get_update_auto_check, set/get_update_channel.
void register_updater_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
