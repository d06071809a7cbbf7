#pragma once
// The commands of files opened from outside the library.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// player_play_paths, player_external_jump, player_get_external_queue (synchronous).
void register_external_playback_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
