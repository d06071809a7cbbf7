#pragma once
// The internet radio commands: playing a stream address and reading what the
// stream being played says is on now.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// player_play_url, get_current_radio_metadata.
void register_player_radio_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
