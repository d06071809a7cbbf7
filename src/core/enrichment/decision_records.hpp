#pragma once
// The records with which the review screen reads the stored decisions, their
// counts and a track's credits. Written only; every key always present, absent
// values as null.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::enrichment {

// One album decision with the evidence the review screen shows.
struct AlbumMatchRow {
    std::int64_t album_id = 0;
    std::string status;
    std::optional<double> score;
    std::string local_title;
    std::optional<std::string> local_artist;
    std::int64_t local_tracks = 0;
    std::optional<std::int64_t> local_year;
    std::optional<std::string> release_mbid;
    std::optional<std::string> release_title;
    std::optional<std::string> release_artist;
    std::optional<std::string> release_country;
    std::optional<std::int64_t> release_track_count;
    std::optional<std::string> original_date;
    std::optional<std::string> genres;  // the stored JSON text, written as a string
    std::int64_t matched_at = 0;
    bool operator==(const AlbumMatchRow&) const = default;
};

// One artist decision.
struct ArtistMatchRow {
    std::int64_t artist_id = 0;
    std::string local_name;
    std::string status;
    std::optional<double> score;
    std::optional<std::string> artist_mbid;
    std::optional<std::string> name;
    std::optional<std::string> disambiguation;
    std::optional<std::string> kind;
    std::optional<std::string> country;
    std::int64_t album_evidence = 0;
    std::int64_t matched_at = 0;
    bool operator==(const ArtistMatchRow&) const = default;
};

// Counts of the stored decisions by status.
struct EnrichmentStats {
    std::int64_t albums_applied = 0;
    std::int64_t albums_review = 0;
    std::int64_t albums_rejected = 0;
    std::int64_t albums_no_match = 0;
    std::int64_t artists_applied = 0;
    std::int64_t artists_review = 0;
    std::int64_t artists_rejected = 0;
    std::int64_t artists_no_match = 0;
    bool operator==(const EnrichmentStats&) const = default;
};

// Whether a background pass runs, with the decision counts.
struct EnrichmentStatus {
    bool running = false;
    EnrichmentStats stats;
    bool operator==(const EnrichmentStatus&) const = default;
};

// One credit of a track; `detail` is "" where the role has none.
struct TrackCreditRow {
    std::string role;
    std::string name;
    std::string detail;
    std::optional<std::string> artist_mbid;
    bool operator==(const TrackCreditRow&) const = default;
};

constexpr auto describe(wire::Tag<AlbumMatchRow>) {
    using T = AlbumMatchRow;
    return wire::record<T>(
        "AlbumMatchRow", wire::field("album_id", &T::album_id), wire::field("status", &T::status),
        wire::field("score", &T::score), wire::field("local_title", &T::local_title),
        wire::field("local_artist", &T::local_artist), wire::field("local_tracks", &T::local_tracks),
        wire::field("local_year", &T::local_year), wire::field("release_mbid", &T::release_mbid),
        wire::field("release_title", &T::release_title), wire::field("release_artist", &T::release_artist),
        wire::field("release_country", &T::release_country),
        wire::field("release_track_count", &T::release_track_count), wire::field("original_date", &T::original_date),
        wire::field("genres", &T::genres), wire::field("matched_at", &T::matched_at));
}
constexpr auto describe(wire::Tag<ArtistMatchRow>) {
    using T = ArtistMatchRow;
    return wire::record<T>("ArtistMatchRow", wire::field("artist_id", &T::artist_id),
                           wire::field("local_name", &T::local_name), wire::field("status", &T::status),
                           wire::field("score", &T::score), wire::field("artist_mbid", &T::artist_mbid),
                           wire::field("name", &T::name), wire::field("disambiguation", &T::disambiguation),
                           wire::field("kind", &T::kind), wire::field("country", &T::country),
                           wire::field("album_evidence", &T::album_evidence),
                           wire::field("matched_at", &T::matched_at));
}
constexpr auto describe(wire::Tag<EnrichmentStats>) {
    using T = EnrichmentStats;
    return wire::record<T>(
        "EnrichmentStats", wire::field("albums_applied", &T::albums_applied),
        wire::field("albums_review", &T::albums_review), wire::field("albums_rejected", &T::albums_rejected),
        wire::field("albums_no_match", &T::albums_no_match), wire::field("artists_applied", &T::artists_applied),
        wire::field("artists_review", &T::artists_review), wire::field("artists_rejected", &T::artists_rejected),
        wire::field("artists_no_match", &T::artists_no_match));
}
constexpr auto describe(wire::Tag<EnrichmentStatus>) {
    using T = EnrichmentStatus;
    return wire::record<T>("EnrichmentStatus", wire::field("running", &T::running), wire::field("stats", &T::stats));
}
constexpr auto describe(wire::Tag<TrackCreditRow>) {
    using T = TrackCreditRow;
    return wire::record<T>("TrackCredit", wire::field("role", &T::role), wire::field("name", &T::name),
                           wire::field("detail", &T::detail), wire::field("artist_mbid", &T::artist_mbid));
}
// Like every row the profile's queries read: a NULL where a value is expected
// reads as 0 or "" rather than failing the listing.
constexpr bool null_reads_zero(wire::Tag<AlbumMatchRow>) { return true; }
constexpr bool null_reads_zero(wire::Tag<ArtistMatchRow>) { return true; }
constexpr bool null_reads_zero(wire::Tag<TrackCreditRow>) { return true; }

}  // namespace larkspin::enrichment
