#pragma once
// The transition commands: gapless, crossfade length, automix, smart and dynamic
// crossfade (setters, stored in the active profile and applied to the engine) and
// the getters of the three crossfade switches. They inject the application state
// as "state" and the engine as "engine".
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_transition_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
