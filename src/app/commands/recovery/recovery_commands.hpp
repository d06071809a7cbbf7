#pragma once
// The command groups of recovery/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// complete_recovery.
void register_recovery_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
