#pragma once
// Recent releases of the library's artists: the date window, the MusicBrainz
// search text and the reading of its answer into candidates credited to the
// artist, the title key that compares release titles with album and track
// titles, the owned match, the artist id learnt from owned releases, and the
// cover address. Plain functions over values; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/repository/rows.hpp"

namespace larkspin::release_radar {

// How an artist is named to MusicBrainz: by its id once one is known, else by
// the library's name.
struct ArtistQuery {
    enum class Kind : std::uint8_t { Mbid, Name };
    Kind kind = Kind::Name;
    std::string text;
};

// One release group of a search answer that passed the date and credit checks.
struct RadarCandidate {
    std::string id;
    std::string title;
    std::string artist_credit;       // the whole credit as MusicBrainz prints it
    std::string first_release_date;  // as received
    std::vector<std::string> secondary_types;
    std::optional<std::string> primary_type;  // an empty received type is none
    // The artist id of an exactly matching name credit; never for an id query
    // or a featuring match.
    std::optional<std::string> credited_mbid;
    bool operator==(const RadarCandidate&) const = default;
};

struct RadarReleaseRef {
    std::string id;
    std::string title;
    std::optional<std::string> primary_type;
    std::int64_t artist_id = 0;
};

using RadarTrack = RadarTrackRow;

struct OwnedRelease {
    std::vector<std::int64_t> track_ids;  // play order, no repeats
    bool by_track_title = false;          // matched through a single's track title
    bool operator==(const OwnedRelease&) const = default;
};

using OwnedMap = std::map<std::string, OwnedRelease>;

// The UTC calendar date ("%Y-%m-%d") of `now_ms` minus `days` whole days.
std::string window_start(std::int64_t now_ms, std::int64_t days);

// "YYYY" -> "YYYY-01-01", "YYYY-MM" -> "YYYY-MM-01"; any other length unchanged.
std::string padded_date(std::string_view date);

// The search text: `artist:"name"` or `arid:id` (backslashes and double quotes
// escaped in either) followed by " AND firstreleasedate:[<window start> TO *]".
std::string search_query(const ArtistQuery& artist, std::string_view window_start);

// The groups of a search answer dated on or after `window_start` (a year or
// year-month counting from its first day) and credited to the artist, in the
// answer's order; the decoder's error text when the body is not a search answer.
tl::expected<std::vector<RadarCandidate>, std::string> parse_candidates(std::string_view body,
                                                                        const ArtistQuery& artist,
                                                                        std::string_view window_start);

// The matching key of a release, album or track title: " - Single" / " - EP"
// suffixes and trailing edition brackets ("(Deluxe Edition)", "[2011 Remaster]")
// dropped, then the name's matching form.
std::string title_key(std::string_view title);

// The matching view of stored releases, in their order.
std::vector<RadarReleaseRef> release_refs(const std::vector<RadarReleaseRow>& releases);

// Releases owned by album title (any type) or, for singles, by track title; only
// owned releases appear. A later release with the same id replaces the earlier.
OwnedMap match_owned_releases(const std::vector<RadarReleaseRef>& releases, const std::vector<RadarTrack>& tracks);

// The one credited artist id shared by every owned candidate that has one;
// none when nothing is owned, no owned candidate carries an id, or they disagree.
std::optional<std::string> learn_artist_mbid(const std::vector<RadarCandidate>& candidates, const OwnedMap& owned);

// The archive's 250-pixel front of a release group: `archive_root` followed by
// "/release-group/<id>/front-250".
std::string cover_url(std::string_view archive_root, std::string_view release_group_id);

}  // namespace larkspin::release_radar
