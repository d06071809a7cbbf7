#pragma once
// The command groups of radar/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// release_radar_refresh_playlist.
void register_release_radar_playlist_commands(dispatch::CommandTable& table);
// release_radar_list, release_radar_scan.
void register_release_radar_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
