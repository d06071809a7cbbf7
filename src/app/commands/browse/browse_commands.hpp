#pragma once
// The library browse commands: album and artist lists and searches (also the
// whole-library lists with the companion-server mirror), album and
// artist details, and the artist edits (split, the user's overrides).
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// list_albums, search_albums, list_artists, search_artists, list_library_albums,
// list_library_artists, get_album_detail,
// get_artist_detail, split_artist, get_artist_overrides, set_artist_metadata_overrides.
void register_browse_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
