#pragma once
// The command groups of album/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// enrich_album_deezer, search_albums_deezer, set_album_artwork_from_deezer, set_album_artwork_from_file, batch_fetch_missing_album_covers.
void register_album_artwork_commands(dispatch::CommandTable& table);
// list_albums, search_albums, get_album_detail.
void register_album_browse_commands(dispatch::CommandTable& table);
// prune_cached_album_covers.
void register_album_cover_prune_commands(dispatch::CommandTable& table);
// has_manual_album_motion_artwork, set_album_motion_artwork_from_file,
// clear_album_motion_artwork, fetch_album_motion_artwork.
void register_motion_artwork_commands(dispatch::CommandTable& table);
// search_album_tag_sources, fetch_album_tag_proposals.
void register_album_tag_source_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
