/*
 * Intermediate records between a SQL result and the answer types, each tied to its columns by a
 * describe overload and to its NULL handling by a null_reads_zero overload. Both overloads are
 * found through the type inside wire::Tag, so they belong in the namespace of the records. Artwork
 * is still a hash and format here; it becomes file paths only when an answer is built.
 */
#pragma once
// The rows the album and artist pages are made from, read by column name. A
// NULL where a record wants a value reads as 0 or the empty text, as in the
// other browse rows; the queries select none.
#include <cstdint>
#include <optional>
#include <string>

#include "app/library/browse/album_detail.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::browse {

struct AlbumRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::int64_t> year;
    std::optional<std::string> release_date;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::string> label;
};

// The quoted names must match the column names of the query's result, since a column that isn't
// found fails the read. A member can be renamed freely, a quoted name only together with its SQL.
constexpr auto describe(wire::Tag<AlbumRow>) {
    using T = AlbumRow;
    return wire::record<T>("AlbumRow", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
                           wire::field("year", &T::year), wire::field("release_date", &T::release_date),
                           wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format), wire::field("label", &T::label));
}
// This reaches only the fields that aren't optional: a NULL title reads as empty text, while a
// NULL year stays absent and is not turned into 0.
constexpr bool null_reads_zero(wire::Tag<AlbumRow>) { return true; }

// The track row as read: the answer's two field groups with the artwork hash
// and format in place of the three paths.
struct AlbumTrackRow : AlbumTrackPosition, AlbumTrackCopy {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};

// The embedded groups are listed in place, so the columns stay flat. A reader that walks the
// fields in this order, as FlatRows does, names artwork_hash when both it and a later
// AlbumTrackCopy column are bad.
constexpr auto describe(wire::Tag<AlbumTrackRow>) {
    using T = AlbumTrackRow;
    return wire::record<T>("AlbumTrackRow", wire::embed<AlbumTrackPosition>(),
                           wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format), wire::embed<AlbumTrackCopy>());
}
constexpr bool null_reads_zero(wire::Tag<AlbumTrackRow>) { return true; }

struct ArtistRow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::string> picture_url;
    // No format is read with this hash, because the cached picture is looked up as a .jpg file.
    std::optional<std::string> picture_hash;
    std::optional<std::int64_t> fans_count;
    std::optional<std::string> bio_short;
    std::optional<std::string> bio_full;
    std::optional<std::string> background_url;
    std::optional<std::string> background_hash;
    // Kept apart from background_hash because the choice between the two backdrops also depends on
    // whether the user's file exists, which the query can't tell.
    std::optional<std::string> custom_background_hash;
    std::optional<std::string> custom_background_format;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
};

constexpr auto describe(wire::Tag<ArtistRow>) {
    using T = ArtistRow;
    return wire::record<T>(
        "ArtistRow", wire::field("id", &T::id), wire::field("name", &T::name),
        wire::field("artwork_hash", &T::artwork_hash), wire::field("artwork_format", &T::artwork_format),
        wire::field("picture_url", &T::picture_url), wire::field("picture_hash", &T::picture_hash),
        wire::field("fans_count", &T::fans_count), wire::field("bio_short", &T::bio_short),
        wire::field("bio_full", &T::bio_full), wire::field("background_url", &T::background_url),
        wire::field("background_hash", &T::background_hash),
        wire::field("custom_background_hash", &T::custom_background_hash),
        wire::field("custom_background_format", &T::custom_background_format),
        wire::field("track_count", &T::track_count), wire::field("album_count", &T::album_count));
}
constexpr bool null_reads_zero(wire::Tag<ArtistRow>) { return true; }

// Matches ArtistAlbumItem field for field up to the duration; the hash and format stand in for its
// three paths.
struct ArtistAlbumRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> year;
    std::int64_t track_count = 0;
    std::int64_t total_duration_ms = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
};

constexpr auto describe(wire::Tag<ArtistAlbumRow>) {
    using T = ArtistAlbumRow;
    return wire::record<T>("ArtistAlbumRow", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("year", &T::year), wire::field("track_count", &T::track_count),
                           wire::field("total_duration_ms", &T::total_duration_ms),
                           wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}
// SQLite's SUM gives NULL when it has no non-NULL input, and such a total_duration_ms would read
// as 0 here.
constexpr bool null_reads_zero(wire::Tag<ArtistAlbumRow>) { return true; }

}  // namespace larkspin::library::browse
