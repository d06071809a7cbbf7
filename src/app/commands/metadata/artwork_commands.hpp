#pragma once
// The Deezer-backed album and artist artwork commands.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// enrich_album_deezer, search_albums_deezer, set_album_artwork_from_deezer,
// set_album_artwork_from_file, fetch_radio_artwork, search_artists_deezer,
// set_artist_artwork_from_deezer, set_artist_artwork_from_file,
// clear_artist_artwork, get_artist_backdrop_candidates,
// set_artist_background_from_url, set_artist_background_from_file,
// clear_artist_background, batch_fetch_missing_album_covers,
// batch_fetch_missing_artist_pictures.
void register_metadata_artwork_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
