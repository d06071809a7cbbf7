#pragma once
// The whole-library artist list: local artists and the artists of the
// companion-server mirror in one relation. A server artist is listed only as the
// local one when their tracks are linked to each other and to no one else, by at
// least two links whose local files' content hashes are current.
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

namespace larkspin::library::library_artists {

struct LibraryArtistEntry {
    std::string source;  // "local" or "remote"
    std::string id;      // the local row id as text, or the server's id
    std::string name;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    bool artwork_has_1x = false;  // local rows only
    bool artwork_has_2x = false;
    std::optional<std::string> picture_hash;  // kept as cached, even without its file
    bool picture_has_1x = false;              // local rows only
    bool picture_has_2x = false;
    std::optional<std::string> picture_url;

    bool operator==(const LibraryArtistEntry&) const = default;
};

struct LibraryArtistPage {
    std::string artwork_base;
    std::string metadata_artwork_base;
    std::vector<LibraryArtistEntry> items;

    bool operator==(const LibraryArtistPage&) const = default;
};

constexpr auto describe(wire::Tag<LibraryArtistEntry>) {
    using T = LibraryArtistEntry;
    return wire::record<T>(
        "LibraryArtistEntry", wire::field("source", &T::source), wire::field("id", &T::id),
        wire::field("name", &T::name), wire::field("track_count", &T::track_count),
        wire::field("album_count", &T::album_count), wire::field("artwork_hash", &T::artwork_hash),
        wire::field("artwork_format", &T::artwork_format), wire::field("artwork_has_1x", &T::artwork_has_1x),
        wire::field("artwork_has_2x", &T::artwork_has_2x), wire::field("picture_hash", &T::picture_hash),
        wire::field("picture_has_1x", &T::picture_has_1x), wire::field("picture_has_2x", &T::picture_has_2x),
        wire::field("picture_url", &T::picture_url));
}

constexpr auto describe(wire::Tag<LibraryArtistPage>) {
    using T = LibraryArtistPage;
    return wire::record<T>("LibraryArtistPage", wire::field("artwork_base", &T::artwork_base),
                           wire::field("metadata_artwork_base", &T::metadata_artwork_base),
                           wire::field("items", &T::items));
}

// Every row of the statement, each column read by name (ids stay text); the four
// thumbnail flags are not columns and read as false. A missing column or a value
// of another type fails with the column-decoding error.
tl::expected<std::vector<LibraryArtistEntry>, DatabaseError> read_library_artist_rows(db::SqliteStatement& stmt);

// The four flags of the local rows; remote rows keep false. Blocking.
std::vector<LibraryArtistEntry> expand_rows(std::vector<LibraryArtistEntry> rows, const std::filesystem::path& artwork_folder,
                                          const std::filesystem::path& metadata_artwork_folder);

// As list_library_albums, for artists. Blocking.
tl::expected<LibraryArtistPage, AppError> list_library_artists(const AppState& state,
                                                               std::optional<std::int64_t> library_id,
                                                               const std::optional<std::string>& source,
                                                               const std::optional<std::string>& order_by,
                                                               const std::optional<std::string>& direction);

}  // namespace larkspin::library::library_artists
