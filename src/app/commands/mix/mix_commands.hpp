#pragma once
// The command groups of mix/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// regenerate_daily_mixes, regenerate_on_repeat, regenerate_all_smart_playlists,
// release_radar_refresh_playlist.
void register_mix_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
