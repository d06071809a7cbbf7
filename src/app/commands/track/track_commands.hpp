#pragma once
// The command groups of track/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// analyze_track, get_track_analysis.
void register_track_analysis_commands(dispatch::CommandTable& table);
// get_track_canvas, set_track_canvas_from_file, clear_track_canvas, fetch_track_canvas.
void register_canvas_commands(dispatch::CommandTable& table);
// get_track_clip.
void register_track_clip_commands(dispatch::CommandTable& table);
// get_track_file_stamp, update_track_tags, update_tracks_batch,
// update_track_cover, reread_track_folder, list_track_tag_keys, list_track_tag_values.
void register_edit_commands(dispatch::CommandTable& table);
// get_track_musicbrainz_credits.
void register_track_enrichment_commands(dispatch::CommandTable& table);
// track_mood_overrides.
void register_track_mood_commands(dispatch::CommandTable& table);
// add_track_to_playlist, add_tracks_to_playlist, remove_track_from_playlist.
void register_track_playlist_commands(dispatch::CommandTable& table);
// check_track_replacement, replace_track_file.
void register_replace_commands(dispatch::CommandTable& table);
// track_spectrogram, cancel_track_spectrogram.
void register_spectrogram_commands(dispatch::CommandTable& table);
// list_tracks, list_liked_tracks, list_liked_track_ids, get_track,
// get_track_credits, get_track_artists, get_track_genres, search_tracks,
// search_tracks_advanced, set_track_rating, toggle_like_track,
// list_library_tracks.
void register_track_commands(dispatch::CommandTable& table);
// move_tracks_to_trash.
void register_track_trash_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
