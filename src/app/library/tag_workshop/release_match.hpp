#pragma once
// The tag workshop's match of the tracks it shows with one MusicBrainz release:
// the release the user named, else the one the files are tagged with, else the
// best one a search finds; then, for every local track that pairs with a
// release track, the tag values the release proposes. Reads nothing from the
// library and writes nothing. Blocking (throttled MusicBrainz requests).
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/enrichment/tag_changes.hpp"
#include "core/metadata/musicbrainz_client.hpp"

namespace larkspin::tag_workshop {

struct ReleaseMatchRequest {
    std::string album;
    std::optional<std::string> artist;
    std::vector<enrichment::MatchTrack> tracks;
    std::optional<std::string> release_mbid;    // named by the user
    std::optional<std::string> tagged_release;  // what the files are tagged with
};

// The album as the matcher takes it: title and artist trimmed (a blank artist is
// none), numbers of zero or less unknown.
enrichment::LocalAlbum local_album(const ReleaseMatchRequest& request);

// None for no tracks, an unknown or malformed named release, or no release
// found; offline mode and request failures are errors.
tl::expected<std::optional<enrichment::ReleaseMatch>, AppError> match_release(
    const metadata::musicbrainz::MusicbrainzClient& client, const ReleaseMatchRequest& request);

}  // namespace larkspin::tag_workshop
