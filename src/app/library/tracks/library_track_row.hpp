#pragma once
// One row of the unified track listings: a local track or a track of the
// companion server's mirrored catalogue. Identifiers are text so that local row
// ids and server ids share the fields. The field order is the JSON key order
// ("bit_depth" before "channels", unlike TrackDto), with the cover's keys
// between "added_at" and "rating".
//
// It repeats TrackDto's fields only in look: the ids are text and the stored
// row's required columns are optional here, since a server track has no local
// row, library or file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/library/artwork_page.hpp"
#include "app/library/cover_thumbnails.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library {

inline constexpr std::string_view kLocalTrackSource = "local";

// The cover's thumbnail flags are set after the query, for local rows only.
struct LibraryTrackEntry : CoverThumbnails {
    std::string source;  // "local" or "remote"
    std::string id;
    std::optional<std::int64_t> library_id;
    std::string title;
    std::optional<std::string> album_id;
    std::optional<std::string> album_title;
    std::optional<std::string> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::int64_t> channels;
    std::optional<std::string> codec;
    std::optional<std::string> musical_key;
    std::optional<std::string> file_path;
    std::optional<std::int64_t> file_size;
    std::int64_t added_at = 0;
    std::optional<std::int64_t> rating;

    bool operator==(const LibraryTrackEntry&) const = default;
};

constexpr auto describe(wire::Tag<LibraryTrackEntry>) {
    using T = LibraryTrackEntry;
    return wire::record<T>(
        "LibraryTrackEntry", wire::field("source", &T::source), wire::field("id", &T::id),
        wire::field("library_id", &T::library_id), wire::field("title", &T::title),
        wire::field("album_id", &T::album_id), wire::field("album_title", &T::album_title),
        wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
        wire::field("artist_ids", &T::artist_ids), wire::field("duration_ms", &T::duration_ms),
        wire::field("track_number", &T::track_number), wire::field("disc_number", &T::disc_number),
        wire::field("year", &T::year), wire::field("bitrate", &T::bitrate),
        wire::field("sample_rate", &T::sample_rate), wire::field("bit_depth", &T::bit_depth),
        wire::field("channels", &T::channels), wire::field("codec", &T::codec),
        wire::field("musical_key", &T::musical_key), wire::field("file_path", &T::file_path),
        wire::field("file_size", &T::file_size), wire::field("added_at", &T::added_at),
        wire::embed<CoverThumbnails>(), wire::field("rating", &T::rating));
}

// The answer page: the profile's artwork folder as text and the rows.
using LibraryTrackPage = ArtworkPage<LibraryTrackEntry>;

// Every row of the statement, each column read by name; the two thumbnail flags
// are not columns and read as false. A missing column or a value of another type
// fails with the column-decoding error.
tl::expected<std::vector<LibraryTrackEntry>, DatabaseError> read_library_track_rows(db::SqliteStatement& stmt);

}  // namespace larkspin::library
