#pragma once
// The local artist listing and the artist name search: every artist credited on
// an available track (in one library or all), with the artist's own artwork in the
// profile and the picture that online enrichment cached for it, each with whether
// its thumbnails exist. Artists of the companion-server mirror are not here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class SqliteStatement;
}

namespace larkspin::library::artists {

struct ArtistEntry {
    std::int64_t id = 0;
    std::string name;
    std::int64_t track_count = 0;  // distinct credited tracks that passed the filters
    std::int64_t album_count = 0;  // distinct albums of those tracks
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    bool artwork_has_1x = false;  // not a column: set from the profile's artwork folder
    bool artwork_has_2x = false;
    // From the metadata cache; cleared when the picture file is not in the
    // metadata artwork folder.
    std::optional<std::string> picture_hash;
    bool picture_has_1x = false;  // not a column: set from the metadata artwork folder
    bool picture_has_2x = false;
    std::optional<std::string> picture_url;  // passed through, even without a file

    bool operator==(const ArtistEntry&) const = default;
};

struct ArtistPage {
    std::string artwork_base;
    std::string metadata_artwork_base;
    std::vector<ArtistEntry> items;

    bool operator==(const ArtistPage&) const = default;
};

constexpr auto describe(wire::Tag<ArtistEntry>) {
    using T = ArtistEntry;
    return wire::record<T>(
        "ArtistEntry", wire::field("id", &T::id), wire::field("name", &T::name),
        wire::field("track_count", &T::track_count), wire::field("album_count", &T::album_count),
        wire::field("artwork_hash", &T::artwork_hash), wire::field("artwork_format", &T::artwork_format),
        wire::field("artwork_has_1x", &T::artwork_has_1x), wire::field("artwork_has_2x", &T::artwork_has_2x),
        wire::field("picture_hash", &T::picture_hash), wire::field("picture_has_1x", &T::picture_has_1x),
        wire::field("picture_has_2x", &T::picture_has_2x), wire::field("picture_url", &T::picture_url));
}

constexpr auto describe(wire::Tag<ArtistPage>) {
    using T = ArtistPage;
    return wire::record<T>("ArtistPage", wire::field("artwork_base", &T::artwork_base),
                           wire::field("metadata_artwork_base", &T::metadata_artwork_base),
                           wire::field("items", &T::items));
}

// Every row of the statement, each column read by name; the four thumbnail
// flags are not columns and read as false. A missing column or a value of another
// type fails with the column-decoding error.
tl::expected<std::vector<ArtistEntry>, DatabaseError> read_artist_rows(db::SqliteStatement& stmt);

// Sets the four flags and clears picture_hash where the picture file is missing
// (or its hash is not a plain file name), from one thumbnail index per folder.
// Order is kept. Blocking file-system work.
std::vector<ArtistEntry> expand_rows(std::vector<ArtistEntry> rows, const std::filesystem::path& artwork_folder,
                                   const std::filesystem::path& metadata_artwork_folder);

// Every artist credited on an available track, sorted by orderBy/direction. Blocking.
tl::expected<ArtistPage, AppError> list_artists(const AppState& state, std::optional<std::int64_t> library_id,
                                                const std::optional<std::string>& order_by,
                                                const std::optional<std::string>& direction);

// Artists whose canonical name contains the canonical query, those that begin with
// it first; at most `limit` (1..50, 8 when absent). A blank query answers no items
// without reading the database. Blocking.
tl::expected<ArtistPage, AppError> search_artists(const AppState& state, const std::string& query,
                                                  std::optional<std::int64_t> library_id,
                                                  std::optional<std::int64_t> limit);

}  // namespace larkspin::library::artists
