#pragma once
// The playlist commands: the playlists themselves, their tracks, covers and the M3U export.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// create_playlist, update_playlist, delete_playlist, get_playlist, list_playlists,
// list_playlists_containing_track, list_playlist_tracks, add_track_to_playlist,
// add_tracks_to_playlist, add_source_to_playlist, remove_track_from_playlist,
// reorder_playlist_track, clear_playlist_cover, regenerate_playlist_auto_cover,
// set_playlist_cover_from_file, preview_playlist_cover_from_file, export_playlist_m3u.
void register_playlist_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
