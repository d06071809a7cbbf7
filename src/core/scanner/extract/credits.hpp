#pragma once
// The artist credit of a track and the album artist's MusicBrainz id, read from
// one tag (the primary tag, else the first).
#include <optional>
#include <string>

#include "core/canonical/credits.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

// The track's artists and their MusicBrainz artist ids: the multi-valued artists
// field against the single artist field (canonical::best_artist_credit), with
// every MusicBrainz artist id item as the id source.
canonical::TagArtistCredit track_artist_credit(const Tag& tag);

// The names of track_artist_credit alone.
std::optional<std::string> track_artist_text(const Tag& tag);

// The album artist's MusicBrainz id: only when the album-artist values name
// exactly one artist and the release-artist ids, consecutive repeats counted
// once, are exactly one.
std::optional<std::string> album_artist_mbid(const Tag& tag);

}  // namespace larkspin::scanner::extract
