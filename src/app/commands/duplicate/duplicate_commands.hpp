#pragma once
// The command groups of duplicate/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// find_duplicates.
void register_duplicate_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
