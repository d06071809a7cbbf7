#pragma once
// One library track as the track queries read it: its own columns, the titles
// and names of what it belongs to, its artwork reference and its rating. The
// field order is the order of the projection's columns and of the JSON keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"
#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct TrackDto {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string title;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> album_title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::string> codec;
    std::optional<std::string> musical_key;
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t added_at = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::int64_t> rating;

    // Reads the 24 columns by name; a missing column, a mismatched type or a NULL
    // in a required field fails with the column-decoding error.
    static tl::expected<TrackDto, CoreError> from_row(const db::SqliteStatement& row);

    bool operator==(const TrackDto&) const = default;
};

constexpr auto describe(wire::Tag<TrackDto>) {
    return wire::record<TrackDto>(
        "TrackDto", wire::field("id", &TrackDto::id), wire::field("library_id", &TrackDto::library_id),
        wire::field("title", &TrackDto::title), wire::field("album_id", &TrackDto::album_id),
        wire::field("album_title", &TrackDto::album_title), wire::field("artist_id", &TrackDto::artist_id),
        wire::field("artist_name", &TrackDto::artist_name), wire::field("artist_ids", &TrackDto::artist_ids),
        wire::field("duration_ms", &TrackDto::duration_ms), wire::field("track_number", &TrackDto::track_number),
        wire::field("disc_number", &TrackDto::disc_number), wire::field("year", &TrackDto::year),
        wire::field("bitrate", &TrackDto::bitrate), wire::field("sample_rate", &TrackDto::sample_rate),
        wire::field("channels", &TrackDto::channels), wire::field("bit_depth", &TrackDto::bit_depth),
        wire::field("codec", &TrackDto::codec), wire::field("musical_key", &TrackDto::musical_key),
        wire::field("file_path", &TrackDto::file_path), wire::field("file_size", &TrackDto::file_size),
        wire::field("added_at", &TrackDto::added_at), wire::field("artwork_hash", &TrackDto::artwork_hash),
        wire::field("artwork_format", &TrackDto::artwork_format), wire::field("rating", &TrackDto::rating));
}

namespace track_sql {

// The select list that produces a TrackDto row, each column named after its field.
// It relies on the aliases of the joins below.
extern const std::string_view kProjection;

// The track joins after "FROM track t": album `al`, primary artist `ar` and the
// shown artwork `aw` (the album's picture, else the track's own).
extern const std::string_view kJoinsAfterTrack;

}  // namespace track_sql

}  // namespace larkspin
