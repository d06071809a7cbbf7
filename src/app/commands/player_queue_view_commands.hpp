#pragma once
// The queue view and navigation commands: the repeat mode's cycle, the player
// state, the queue listing, the jump, next and previous moves in the queue and
// the resume of the last session, and whether a clip window is open.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_queue_view_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
