#pragma once
// A MusicBrainz release reduced to what matching and the enrichment store use:
// the album summary the store keeps, the flat track list with positions, the
// release side of the album matcher, each recording's credits as plain names and
// the release's credited artists. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/metadata/musicbrainz_records.hpp"

namespace larkspin::enrichment {

namespace mb = metadata::musicbrainz;

struct AlbumSummary {
    std::optional<std::int64_t> original_year;
    std::string release_mbid;
    std::string release_title;
    std::string release_artist;  // the artist-credit text; may be empty
    std::vector<std::string> genres;  // at most three display names
    std::optional<std::string> release_group_mbid;
    std::optional<std::string> release_country;
    std::optional<std::string> original_date;
    std::int64_t release_track_count = 0;  // track entries over all media
    bool has_front_cover = false;
    bool operator==(const AlbumSummary&) const = default;
};

// One available track of a library album, in album order.
struct PendingTrack {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::string file_path;
};

// A library album as the enrichment pass hands it to matching.
struct PendingAlbum {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist;
    std::vector<PendingTrack> tracks;
};

// One track as the matcher sees it; a release's disc is only present when the
// release has more than one medium.
struct MatcherTrack {
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> number;
    std::optional<std::int64_t> disc;
    std::string title;
    bool operator==(const MatcherTrack&) const = default;
};

// One side of an album comparison.
struct MatcherAlbum {
    std::string title;
    std::vector<std::string> artists;  // the individual names
    std::vector<MatcherTrack> tracks;
    std::optional<std::string> artist;  // the whole artist text
    bool operator==(const MatcherAlbum&) const = default;
};

// One pair the album matcher accepted; weak below 0.85.
struct TrackPair {
    std::size_t local_index = 0;
    std::size_t release_index = 0;
    double score = 0;
    bool weak = false;
    bool operator==(const TrackPair&) const = default;
};

// One track of the flattened release; points into the release it came from.
struct ReleaseTrack {
    std::optional<std::int64_t> duration_ms;  // the track's length, else its recording's
    std::optional<std::int64_t> number;
    bool multi_disc = false;
    std::int64_t disc = 1;  // the medium's position, else its place from 1
    std::string title;
    const mb::Track* track = nullptr;
    std::int64_t medium_track_count = 0;
};

struct RecordingCredit {
    std::string role;  // the relation type
    std::string name;
    std::string detail;  // the attributes joined with ", "; may be empty
    std::optional<std::string> artist_mbid;
    bool operator==(const RecordingCredit&) const = default;
};

// A library track paired with a release recording, with that recording's credits.
struct TrackPairing {
    std::string recording_mbid;
    std::vector<RecordingCredit> credits;
    std::int64_t track_id = 0;
    double score = 0;
    bool operator==(const TrackPairing&) const = default;
};

// A credited artist of the release that has a MusicBrainz identity.
struct ReleaseArtistCredit {
    std::string credited_name;
    std::string mbid;
    std::string name;
    std::optional<std::string> disambiguation;
    std::optional<std::string> kind;  // the artist's type
    std::optional<std::string> country;
    bool operator==(const ReleaseArtistCredit&) const = default;
};

// A recording keeps at most this many credits.
inline constexpr std::size_t kMaxRecordingCredits = 40;

namespace musicbrainz {

AlbumSummary album_summary(const mb::Release& release);

// Up to three genres with at least a quarter of the top genre's votes, most
// voted first (equal votes by name), as display names.
std::vector<std::string> top_genres(const std::vector<mb::Genre>& genres);

// Every space- and hyphen-separated part with its first character upper-cased:
// "hip hop" gives "Hip Hop", "k-pop" gives "K-Pop".
std::string genre_display_name(std::string_view name);

// The release's tracks over all media, in order; they point into `release`.
std::vector<ReleaseTrack> release_tracks(const mb::Release& release);

// The release side of the album matcher.
MatcherAlbum release_summary(const mb::Release& release);

// Work credits (composer, lyricist, writer, arranger) first, then the
// recording's own; no repeat of role, name and detail; at most 40.
std::vector<RecordingCredit> recording_credits(const mb::Track& track);

// The recording and credits of each pair's release track for its library track;
// pairs out of range or without a recording are skipped.
std::vector<TrackPairing> collect_track_credits(const std::vector<TrackPair>& pairs,
                                                   const std::vector<ReleaseTrack>& release_tracks,
                                                   const PendingAlbum& album);

// The credits whose artist has an id, in credit order.
std::vector<ReleaseArtistCredit> credited_artists(const std::vector<mb::ArtistCredit>& credits);

}  // namespace musicbrainz
}  // namespace larkspin::enrichment
