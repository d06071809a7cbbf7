#pragma once
// The transport commands: pause, resume, stop, seek, the output test tone, the
// A-B loop, the one-shot pause at the end of the current track, and the volume.
// They act on whatever the player holds and never touch the play queue.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_player_transport_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
