#pragma once
// Queries over the `library` and `library_folder` tables of a profile database.
// Blocking: each call borrows a connection of the profile pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/pool.hpp"
#include "core/repository/result.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

// A library with the counts the sidebar shows; every count is 0 when there is
// nothing to count.
struct LibrarySummary {
    std::int64_t id = 0;
    std::int64_t profile_id = 0;  // no query selects it: always 0
    std::string name;
    std::optional<std::string> description;
    std::string color_id;
    std::string icon_id;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
    std::int64_t artist_count = 0;
    std::int64_t genre_count = 0;
    std::int64_t folder_count = 0;

    // Reads by column name; a missing "profile_id" column reads as 0.
    static tl::expected<LibrarySummary, CoreError> from_row(const db::SqliteStatement& row);
    bool operator==(const LibrarySummary&) const = default;
};

constexpr auto describe(wire::Tag<LibrarySummary>) {
    using T = LibrarySummary;
    return wire::record<T>(
        "LibrarySummary", wire::field("id", &T::id), wire::field("profile_id", &T::profile_id),
        wire::field("name", &T::name), wire::field("description", &T::description),
        wire::field("color_id", &T::color_id), wire::field("icon_id", &T::icon_id),
        wire::field("created_at", &T::created_at), wire::field("updated_at", &T::updated_at),
        wire::field("track_count", &T::track_count), wire::field("album_count", &T::album_count),
        wire::field("artist_count", &T::artist_count), wire::field("genre_count", &T::genre_count),
        wire::field("folder_count", &T::folder_count));
}

struct LibraryFolder {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string path;  // a local folder or an "lsnet://" location
    std::optional<std::int64_t> last_scanned_at;
    std::int64_t is_watched = 0;  // 1 or 0, carried as a number

    bool operator==(const LibraryFolder&) const = default;
};

constexpr auto describe(wire::Tag<LibraryFolder>) {
    return wire::record<LibraryFolder>(
        "LibraryFolder", wire::field("id", &LibraryFolder::id), wire::field("library_id", &LibraryFolder::library_id),
        wire::field("path", &LibraryFolder::path), wire::field("last_scanned_at", &LibraryFolder::last_scanned_at),
        wire::field("is_watched", &LibraryFolder::is_watched));
}

class LibraryRepository {
public:
    explicit LibraryRepository(db::Pool& pool) : pool_(pool) {}

    // Every library with its counts, most recently updated first.
    repository::Result<std::vector<LibrarySummary>> list_libraries() const;
    // Whether a library with that id exists.
    repository::Result<bool> get_library(std::int64_t id) const;
    // The library's folders in ascending id.
    repository::Result<std::vector<LibraryFolder>> list_folders(std::int64_t library_id) const;
    repository::Result<std::vector<std::int64_t>> folder_ids(std::int64_t library_id) const;
    // Fails on the unique (library, path) constraint when the path is there already.
    repository::Result<std::int64_t> add_folder(std::int64_t library_id, std::string_view path) const;
    // The id of the folder with that exact path, added when missing.
    repository::Result<std::int64_t> ensure_folder(std::int64_t library_id, std::string_view path) const;
    repository::Result<void> touch(std::int64_t id, std::int64_t when) const;

private:
    db::Pool& pool_;
};

}  // namespace larkspin
