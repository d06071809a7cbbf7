#pragma once
// The command groups of sqlite/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_sqlite_version.
void register_sqlite_version_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
