#pragma once
// The command groups of playlist/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_playlist_placeholders, remove_playlist_placeholder.
void register_playlist_placeholder_commands(dispatch::CommandTable& table);
// create_playlist, update_playlist, delete_playlist, get_playlist, list_playlists,
// list_playlists_containing_track, list_playlist_tracks, add_track_to_playlist,
// add_tracks_to_playlist, add_source_to_playlist, remove_track_from_playlist,
// reorder_playlist_track, clear_playlist_cover, regenerate_playlist_auto_cover,
// set_playlist_cover_from_file, preview_playlist_cover_from_file, export_playlist_m3u.
void register_playlist_commands(dispatch::CommandTable& table);
// create_custom_smart_playlist, update_custom_smart_playlist,
// regenerate_custom_smart_playlist, count_custom_smart_playlist,
// get_custom_smart_playlist_rules.
void register_smart_playlist_commands(dispatch::CommandTable& table);
// regenerate_all_smart_playlists.
void register_smart_playlist_regeneration_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
