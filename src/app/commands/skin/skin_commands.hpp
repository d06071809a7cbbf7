#pragma once
// The command groups of skin/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// record_skin.
void register_skin_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
