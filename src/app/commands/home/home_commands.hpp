#pragma once
// The command groups of home/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// get_home_suggestion.
void register_home_suggestion_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
