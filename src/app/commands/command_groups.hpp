#pragma once
// The command table of the application shell. A command lives in the folder of
// src/app/commands named by the first word of its name that names a folder (see
// README.md there); each folder's header declares its groups.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// The table with every command group of the program: the one list of them all.
dispatch::CommandTable build_command_table();

}  // namespace larkspin::commands
