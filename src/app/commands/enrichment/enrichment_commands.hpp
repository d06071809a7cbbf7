#pragma once
// The command groups of enrichment/: each adds its commands to the table.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// enrichment_run, enrichment_cancel (synchronous), enrichment_status,
// enrichment_album_decisions, enrichment_artist_decisions,
// get_track_musicbrainz_credits, get_artist_musicbrainz.
void register_enrichment_commands(dispatch::CommandTable& table);
// enrichment_accept_album, enrichment_accept_artists, enrichment_reject_album,
// enrichment_reject_artist, enrichment_undo_album, enrichment_forget_album,
// enrichment_forget_artist.
void register_enrichment_review_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
