/*
 * Pairs plain row structs with describe overloads that tie each column name to the member it
 * fills. A reader calls describe with a wire::Tag of the struct and finds the overload through the
 * struct's namespace, so the two must stay in the same one. A member left out of its describe list
 * would silently keep its default. None of these records declares null_reads_zero, so a column
 * that can be NULL needs an optional member.
 */
#pragma once
// Result rows of the smart-playlist and release-radar queries, read by column
// name with db::read_row / db::read_rows: each field takes the column of its own
// name wherever it stands; a NULL in a non-optional field fails the read.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin {

// Both fields are required, so the query has to leave out artists that lack either value.
struct ArtistPictureRow {
    std::int64_t deezer_id = 0;
    std::string picture_hash;
};
constexpr auto describe(wire::Tag<ArtistPictureRow>) {
    return wire::record<ArtistPictureRow>("ArtistPictureRow", wire::field("deezer_id", &ArtistPictureRow::deezer_id),
                                          wire::field("picture_hash", &ArtistPictureRow::picture_hash));
}

// Tracks without an album would form a group with a NULL album_id and fail the read, so they must
// be filtered out in the query.
struct AlbumTrackCountRow {
    std::int64_t album_id = 0;
    std::int64_t track_count = 0;
};
constexpr auto describe(wire::Tag<AlbumTrackCountRow>) {
    return wire::record<AlbumTrackCountRow>("AlbumTrackCountRow",
                                            wire::field("album_id", &AlbumTrackCountRow::album_id),
                                            wire::field("track_count", &AlbumTrackCountRow::track_count));
}

struct ArtistTopTrackRow {
    std::int64_t track_id = 0;
    std::int64_t artist_id = 0;
    // COUNT gives 0 when there is nothing to count, but SUM gives NULL, which this field does not
    // accept.
    std::int64_t play_count = 0;
};
constexpr auto describe(wire::Tag<ArtistTopTrackRow>) {
    return wire::record<ArtistTopTrackRow>("ArtistTopTrackRow", wire::field("track_id", &ArtistTopTrackRow::track_id),
                                           wire::field("artist_id", &ArtistTopTrackRow::artist_id),
                                           wire::field("play_count", &ArtistTopTrackRow::play_count));
}

// A result with these two columns cannot be read as ArtistTopTrackRow, because its artist_id would
// find no column.
struct TrackPlayCountRow {
    std::int64_t track_id = 0;
    std::int64_t play_count = 0;
};
constexpr auto describe(wire::Tag<TrackPlayCountRow>) {
    return wire::record<TrackPlayCountRow>("TrackPlayCountRow", wire::field("track_id", &TrackPlayCountRow::track_id),
                                           wire::field("play_count", &TrackPlayCountRow::play_count));
}

struct ArtistListeningRow {
    std::int64_t artist_id = 0;
    std::int64_t listened_ms = 0;
    // Both measures stay none when the query yields NULL, so a missing value is not mistaken for a
    // tempo or energy of 0.
    std::optional<double> median_bpm;
    std::optional<double> mean_energy;
    // Optional here but required in ArtistPictureRow, so code that goes from one to the other has
    // to handle none first.
    std::optional<std::int64_t> deezer_id;
};
constexpr auto describe(wire::Tag<ArtistListeningRow>) {
    return wire::record<ArtistListeningRow>(
        "ArtistListeningRow", wire::field("artist_id", &ArtistListeningRow::artist_id),
        wire::field("listened_ms", &ArtistListeningRow::listened_ms),
        wire::field("median_bpm", &ArtistListeningRow::median_bpm),
        wire::field("mean_energy", &ArtistListeningRow::mean_energy),
        wire::field("deezer_id", &ArtistListeningRow::deezer_id));
}

struct RadarArtistRow {
    std::int64_t artist_id = 0;
    std::string name;
    std::optional<std::string> mbid;
    // NULL stays none and is thus distinct from a stored time of 0.
    std::optional<std::int64_t> checked_at;
    std::int64_t weight = 0;
};
constexpr auto describe(wire::Tag<RadarArtistRow>) {
    return wire::record<RadarArtistRow>("RadarArtistRow", wire::field("artist_id", &RadarArtistRow::artist_id),
                                        wire::field("name", &RadarArtistRow::name),
                                        wire::field("mbid", &RadarArtistRow::mbid),
                                        wire::field("checked_at", &RadarArtistRow::checked_at),
                                        wire::field("weight", &RadarArtistRow::weight));
}

struct RadarReleaseRow {
    // Text, unlike the integer ids of the other records.
    std::string id;
    std::int64_t artist_id = 0;
    std::string artist_name;
    std::string title;
    std::string artist_credit;
    // Read as plain text: its format is not checked here, and an empty text passes while NULL
    // fails.
    std::string first_release_date;
    std::optional<std::string> primary_type;
    // One text value as stored; reading does not split it into separate types.
    std::optional<std::string> secondary_types;
    std::optional<std::string> cover_hash;
    std::int64_t discovered_at = 0;
};
// A field added here must also be selected by every query read into this record, since a column
// missing from the result fails the read.
constexpr auto describe(wire::Tag<RadarReleaseRow>) {
    return wire::record<RadarReleaseRow>(
        "RadarReleaseRow", wire::field("id", &RadarReleaseRow::id), wire::field("artist_id", &RadarReleaseRow::artist_id),
        wire::field("artist_name", &RadarReleaseRow::artist_name), wire::field("title", &RadarReleaseRow::title),
        wire::field("artist_credit", &RadarReleaseRow::artist_credit),
        wire::field("first_release_date", &RadarReleaseRow::first_release_date),
        wire::field("primary_type", &RadarReleaseRow::primary_type),
        wire::field("secondary_types", &RadarReleaseRow::secondary_types),
        wire::field("cover_hash", &RadarReleaseRow::cover_hash),
        wire::field("discovered_at", &RadarReleaseRow::discovered_at));
}

// The album and numbering fields are optional one by one, so a track without an album, or with a
// track number but no disc number, still reads.
struct RadarTrackRow {
    std::int64_t track_id = 0;
    std::int64_t artist_id = 0;
    std::string title;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> album_title;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
};
// Several members share a type, so pairing "disc_number" with the track_number member would
// compile and quietly swap values; check each name against its member when editing.
constexpr auto describe(wire::Tag<RadarTrackRow>) {
    return wire::record<RadarTrackRow>(
        "RadarTrackRow", wire::field("track_id", &RadarTrackRow::track_id),
        wire::field("artist_id", &RadarTrackRow::artist_id), wire::field("title", &RadarTrackRow::title),
        wire::field("album_id", &RadarTrackRow::album_id), wire::field("album_title", &RadarTrackRow::album_title),
        wire::field("disc_number", &RadarTrackRow::disc_number),
        wire::field("track_number", &RadarTrackRow::track_number));
}

}  // namespace larkspin
