#pragma once
// The command groups of backup/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_backup_config, set_backup_config, run_backup_now.
void register_backup_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
