#pragma once
// The command groups of sidebar/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_sidebar_pin, list_sidebar_pins.
void register_sidebar_pin_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
