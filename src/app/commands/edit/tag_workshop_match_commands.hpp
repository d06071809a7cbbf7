#pragma once
// The tag workshop's online sources: a MusicBrainz release to take tags from, or
// a Deezer album with its track listing.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// tag_workshop_match, search_album_tag_sources, fetch_album_tag_proposals.
void register_tag_workshop_match_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
