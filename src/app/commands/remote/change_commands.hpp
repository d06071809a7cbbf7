#pragma once
// The write commands of the companion-server account (ratings, favourites,
// playlists, shares, the saved queue, plays, track tags): each changes the
// mirror and queues one change in one transaction, then starts a push pass
// without waiting for it. And the two commands beside them: the tags form's
// read and the discarding of refused changes.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_change_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
