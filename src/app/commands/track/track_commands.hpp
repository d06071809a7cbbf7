#pragma once
// The track commands: lists, detail, search, ratings and likes, and the unified
// library track list.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_tracks, list_liked_tracks, list_liked_track_ids, get_track,
// get_track_credits, get_track_artists, get_track_genres, search_tracks,
// search_tracks_advanced, set_track_rating, toggle_like_track,
// list_library_tracks.
void register_track_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
