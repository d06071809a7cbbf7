#pragma once
// The tag workshop's comparison of a local album with one MusicBrainz release:
// the album match of its tracks with the release's, and for every paired local
// track the tag values the release proposes. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/enrichment/release_summary.hpp"
#include "core/tagio/tag_value.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::enrichment {

// One local track to match, as the workshop sends it.
struct MatchTrack {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    bool operator==(const MatchTrack&) const = default;
};

// One local track as the matcher takes it: the numbers only when known (above
// zero), the title as given, no artist of its own.
struct LocalTrack {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::string artist;
    bool operator==(const LocalTrack&) const = default;
};

// The local album of a workshop match; `artist` may name several artists
// separated by "; ".
struct LocalAlbum {
    std::string title;
    std::optional<std::string> artist;
    std::vector<LocalTrack> tracks;
};

// How well the release fits, best first.
enum class MatchVerdict : std::uint8_t { Confident, Doubtful, NoMatch };

// The album match's scores as the workshop shows them.
struct MatchScore {
    double title = 0;
    double artist = 0;
    double tracks = 0;
    std::uint64_t local_tracks = 0;
    std::uint64_t remote_tracks = 0;
    std::uint64_t paired = 0;
    std::uint64_t confident_pairs = 0;
    double total = 0;
    bool operator==(const MatchScore&) const = default;
};

// The release as the workshop shows it; its own date, not its group's.
struct MatchRelease {
    std::string mbid;
    std::optional<std::string> release_group_mbid;
    std::string title;
    std::string artist;
    std::optional<std::string> date;
    std::optional<std::string> country;
    std::uint64_t track_count = 0;
    bool has_front_cover = false;
    bool operator==(const MatchRelease&) const = default;
};

struct MatchedTrack {
    std::int64_t track_id = 0;
    double score = 0;
    tagio::FieldMap values;  // only non-blank values
    bool operator==(const MatchedTrack&) const = default;
};

struct ReleaseMatch {
    MatchRelease release;
    MatchVerdict verdict = MatchVerdict::NoMatch;
    MatchScore score;
    bool from_tags = false;
    std::vector<MatchedTrack> tracks;  // paired local tracks, in input order
    std::vector<std::int64_t> unmatched;     // unpaired local tracks, in input order
    bool operator==(const ReleaseMatch&) const = default;
};

namespace album_match {

// With `from_tags` (the tracks' own tags named the release) the verdict is
// confident exactly when every local track pairs, else doubtful.
ReleaseMatch build_tag_changes(const LocalAlbum& album, const mb::Release& release, bool from_tags);

// The trimmed artist ids of the credit, blanks and repeats skipped, joined with
// "; ".
std::string joined_artist_ids(const std::vector<mb::ArtistCredit>& credit);

}  // namespace album_match

constexpr auto describe(wire::Tag<MatchTrack>) {
    using T = MatchTrack;
    return wire::record<T>("MatchTrack", wire::field("track_id", &T::track_id), wire::field("title", &T::title),
                           wire::field("duration_ms", &T::duration_ms),
                           wire::field("track_number", &T::track_number),
                           wire::field("disc_number", &T::disc_number));
}
constexpr auto describe(wire::Tag<MatchVerdict>) {
    return wire::enumeration<MatchVerdict>("MatchVerdict", {{MatchVerdict::Confident, "confident"},
                                                            {MatchVerdict::Doubtful, "doubtful"},
                                                            {MatchVerdict::NoMatch, "no_match"}});
}
constexpr auto describe(wire::Tag<MatchScore>) {
    using T = MatchScore;
    return wire::record<T>("MatchScore", wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("tracks", &T::tracks), wire::field("local_tracks", &T::local_tracks),
                           wire::field("remote_tracks", &T::remote_tracks), wire::field("paired", &T::paired),
                           wire::field("confident_pairs", &T::confident_pairs), wire::field("total", &T::total));
}
constexpr auto describe(wire::Tag<MatchRelease>) {
    using T = MatchRelease;
    return wire::record<T>("MatchRelease", wire::field("mbid", &T::mbid),
                           wire::field("release_group_mbid", &T::release_group_mbid),
                           wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("date", &T::date), wire::field("country", &T::country),
                           wire::field("track_count", &T::track_count),
                           wire::field("has_front_cover", &T::has_front_cover));
}
constexpr auto describe(wire::Tag<MatchedTrack>) {
    using T = MatchedTrack;
    return wire::record<T>("MatchedTrack", wire::field("track_id", &T::track_id), wire::field("score", &T::score),
                           wire::field("values", &T::values));
}
constexpr auto describe(wire::Tag<ReleaseMatch>) {
    using T = ReleaseMatch;
    return wire::record<T>("ReleaseMatch", wire::field("release", &T::release), wire::field("verdict", &T::verdict),
                           wire::field("score", &T::score), wire::field("from_tags", &T::from_tags),
                           wire::field("tracks", &T::tracks), wire::field("unmatched", &T::unmatched));
}

}  // namespace larkspin::enrichment
