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

// What every form of a library track carries: its own columns and the titles and
// names of what it belongs to. The forms differ only in how they give the artwork
// (and all end with the rating), so each derives from this record and embeds its
// fields first. The field order is the JSON key order.
struct TrackCore {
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

    bool operator==(const TrackCore&) const = default;
};

constexpr auto describe(wire::Tag<TrackCore>) {
    using T = TrackCore;
    return wire::record<T>(
        "TrackCore", wire::field("id", &T::id), wire::field("library_id", &T::library_id),
        wire::field("title", &T::title), wire::field("album_id", &T::album_id),
        wire::field("album_title", &T::album_title), wire::field("artist_id", &T::artist_id),
        wire::field("artist_name", &T::artist_name), wire::field("artist_ids", &T::artist_ids),
        wire::field("duration_ms", &T::duration_ms), wire::field("track_number", &T::track_number),
        wire::field("disc_number", &T::disc_number), wire::field("year", &T::year),
        wire::field("bitrate", &T::bitrate), wire::field("sample_rate", &T::sample_rate),
        wire::field("channels", &T::channels), wire::field("bit_depth", &T::bit_depth),
        wire::field("codec", &T::codec), wire::field("musical_key", &T::musical_key),
        wire::field("file_path", &T::file_path), wire::field("file_size", &T::file_size),
        wire::field("added_at", &T::added_at));
}

// The track as the projection reads it: the artwork named by hash and format.
struct TrackDto : TrackCore {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::int64_t> rating;

    // Reads the 24 columns by name; a missing column, a mismatched type or a
    // NULL in a field that always has a value fails with the column-decoding
    // error, which fails the whole list; a NULL in an optional field reads as
    // no value.
    static tl::expected<TrackDto, CoreError> from_row(const db::SqliteStatement& row);

    bool operator==(const TrackDto&) const = default;
};

constexpr auto describe(wire::Tag<TrackDto>) {
    return wire::record<TrackDto>("TrackDto", wire::embed<TrackCore>(),
                                  wire::field("artwork_hash", &TrackDto::artwork_hash),
                                  wire::field("artwork_format", &TrackDto::artwork_format),
                                  wire::field("rating", &TrackDto::rating));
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
