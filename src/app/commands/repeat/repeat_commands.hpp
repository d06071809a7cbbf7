#pragma once
// The command groups of repeat/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// regenerate_on_repeat.
void register_on_repeat_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
