#pragma once
// The equaliser commands: reading the equaliser, choosing a preset, setting one
// band and switching it on or off.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_eq_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
