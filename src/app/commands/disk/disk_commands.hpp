#pragma once
// The command groups of disk/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// disk_usage.
void register_disk_usage_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
