#pragma once
// The companion server's catalogue and projection as the interface browses it:
// the mirror walk with its cancel, the mirror's statistics and clear, the
// projection's playlists and queue, the overview, and the server's search,
// album and artist reads.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_catalogue_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
