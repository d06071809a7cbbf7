#pragma once
// The command groups of lrclib/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_prefer_lrclib, get_prefer_lrclib.
void register_lrclib_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
