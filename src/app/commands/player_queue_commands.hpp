#pragma once
// The commands that start a list of tracks and edit the play queue: play tracks,
// play next, add to queue, reorder, and the shuffle mode.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_queue_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
