#pragma once
// The command groups of mood/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// set_mood_override, list_mood_overrides, track_mood_overrides, start_mood_radio,
// mood_radio_counts.
void register_mood_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
