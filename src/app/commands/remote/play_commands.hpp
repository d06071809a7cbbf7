#pragma once
// The companion server's play queue: play a list of server tracks or a mirrored
// server playlist, jump in the queue, and show it.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// remote_play_tracks, remote_play_playlist, remote_queue_jump,
// remote_get_play_queue.
void register_remote_play_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
