#pragma once
// The internet radio commands: playing a stream address and reading what the
// stream being played says is on now, adding stations of the user's own, and
// the local station catalogue.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// player_play_url, get_current_radio_metadata.
void register_player_radio_commands(dispatch::CommandTable& table);
// web_radio_read_playlist_file, web_radio_probe_url.
void register_radio_station_commands(dispatch::CommandTable& table);
// download_radio_catalogue, clear_radio_catalogue, resolve_radio_catalogue,
// radio_catalogue_status, set/get_radio_preferred_country,
// set_radio_catalogue_local_first.
void register_radio_catalogue_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
