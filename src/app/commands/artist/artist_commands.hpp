#pragma once
// The command groups of artist/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// enrich_artist_by_name, enrich_artist_deezer.
void register_metadata_artist_commands(dispatch::CommandTable& table);
// enrich_album_deezer, search_albums_deezer, set_album_artwork_from_deezer,
// set_album_artwork_from_file, fetch_radio_artwork, search_artists_deezer,
// set_artist_artwork_from_deezer, set_artist_artwork_from_file,
// clear_artist_artwork, get_artist_backdrop_candidates,
// set_artist_background_from_url, set_artist_background_from_file,
// clear_artist_background, batch_fetch_missing_album_covers,
// batch_fetch_missing_artist_pictures.
void register_metadata_artwork_commands(dispatch::CommandTable& table);
// list_albums, search_albums, list_artists, search_artists, list_library_albums,
// list_library_artists, get_album_detail,
// get_artist_detail, split_artist, get_artist_overrides, set_artist_metadata_overrides.
void register_browse_commands(dispatch::CommandTable& table);
// Discovery: get_similar_artists, get_similar_artists_by_name, start_radio, get_home_suggestion.
void register_similar_commands(dispatch::CommandTable& table);
// get_artist_musicbrainz.
void register_artist_enrichment_commands(dispatch::CommandTable& table);
// rescan_local_artist_images.
void register_artist_scan_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
