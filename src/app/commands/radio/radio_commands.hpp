#pragma once
// The command groups of radio/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// start_radio.
void register_artist_radio_commands(dispatch::CommandTable& table);
// fetch_radio_artwork.
void register_radio_artwork_commands(dispatch::CommandTable& table);
// download_radio_catalogue, clear_radio_catalogue, resolve_radio_catalogue,
// radio_catalogue_status, set/get_radio_preferred_country,
// set_radio_catalogue_local_first.
void register_radio_catalogue_commands(dispatch::CommandTable& table);
// fetch_radio_lyrics, fetch_remote_lyrics, fetch_file_lyrics.
void register_lyrics_lookup_commands(dispatch::CommandTable& table);
// get_current_radio_metadata.
void register_radio_metadata_commands(dispatch::CommandTable& table);
// web_radio_read_playlist_file, web_radio_probe_url.
void register_radio_station_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
