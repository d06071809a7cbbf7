#pragma once
// The command groups of auto/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_auto_analyze, get_auto_analyze.
void register_auto_analyze_commands(dispatch::CommandTable& table);
// set_auto_start, get_auto_start.
void register_auto_start_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
