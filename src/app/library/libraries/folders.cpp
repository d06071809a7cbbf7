/*
 * Adds folders to libraries, lists them, switches their watching on or off and counts the plays of
 * their tracks. Both kinds of addition, a local path and a network location, check their input and
 * then share one last step that refuses overlaps and writes the row. The calls that take the app
 * state get their database from it and return its error when there is none, while the network
 * addition is handed its pool.
 */
#include "app/library/libraries/folders.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "app/library/libraries/folder_overlap.hpp"
#include "app/library/libraries/profile_repository.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/wire/describe.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kFolderOwner = "SELECT library_id, path FROM library_folder WHERE id = ?";
constexpr std::string_view kSetWatched = "UPDATE library_folder SET is_watched = ? WHERE id = ?";
// Counts events, not tracks: one track played three times adds 3. The inner join leaves out events
// whose track row no longer exists.
constexpr std::string_view kFolderPlayCount =
    "SELECT COUNT(*) FROM play_event pe JOIN track t ON t.id = pe.track_id WHERE t.folder_id = ?";

// Read by column name: a stored value of another type fails the command rather
// than arming a watcher on whatever its bytes spell.
struct WatchFolderOwner {
    std::int64_t library_id = 0;
    std::string path;
};

constexpr auto describe(wire::Tag<WatchFolderOwner>) {
    return wire::record<WatchFolderOwner>("WatchFolderOwner", wire::field("library_id", &WatchFolderOwner::library_id),
                                          wire::field("path", &WatchFolderOwner::path));
}

// Has three outcomes: a database error, an empty optional when no row has this id, or the owner.
// The statement must be stepped onto the row before the row can be read.
tl::expected<std::optional<WatchFolderOwner>, DatabaseError> watch_folder_owner(db::Pool& pool,
                                                                                std::int64_t folder_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<WatchFolderOwner>, DatabaseError> {
            auto stmt = conn.bound(kFolderOwner, folder_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::nullopt;
            auto owner = db::read_row<WatchFolderOwner>(**stmt);
            if (!owner) return tl::unexpected(owner.error());
            return std::move(*owner);
        });
}

// The last two steps of every addition: the overlap check, then the row.
tl::expected<std::int64_t, AppError> record_folder(db::Pool& pool, std::int64_t library_id, const std::string& path) {
    // The check has to come before the insert, since afterwards the path would overlap with its
    // own row.
    if (auto free = ensure_no_overlap(pool, path); !free) return tl::unexpected(std::move(free.error()));
    auto added = LibraryRepository(pool).add_folder(library_id, path);
    if (!added) return tl::unexpected(AppError(std::move(added.error())));
    return *added;
}

}  // namespace

tl::expected<std::int64_t, AppError> add_folder_to_library(const AppState& state, std::int64_t library_id,
                                                           const std::string& path) {
    // Trimming serves only this test; the path is passed on as given, with any spaces around it.
    if (text::trim_white_space(path).empty()) return tl::unexpected(AppError::other("folder path cannot be empty"));
    // Network locations have their own entry, add_network_folder, which in turn accepts nothing
    // else.
    if (netlib_uri::is_network_uri(path)) return tl::unexpected(AppError::other("not a folder on this machine"));
    auto repository = profile_repository(state);
    if (!repository) return tl::unexpected(std::move(repository.error()));
    // An unknown library is a success with an empty value, so the failed lookup and the missing
    // library are tested separately.
    auto exists = repository->repo().get_library(library_id);
    if (!exists) return tl::unexpected(AppError(std::move(exists.error())));
    if (!*exists)
        return tl::unexpected(AppError::other(fmt::format("library {} does not exist in active profile", library_id)));
    return record_folder(*repository->leased.pool, library_id, path);
}

// Works on the pool it is given and, unlike add_folder_to_library, does not look up the library
// first.
tl::expected<std::int64_t, AppError> add_network_folder(db::Pool& pool, std::int64_t library_id,
                                                        const std::string& uri) {
    if (!netlib_uri::is_network_uri(uri)) return tl::unexpected(AppError::other("not a network location"));
    return record_folder(pool, library_id, uri);
}

tl::expected<std::vector<LibraryFolder>, AppError> list_library_folders(const AppState& state,
                                                                        std::int64_t library_id) {
    auto repository = profile_repository(state);
    if (!repository) return tl::unexpected(std::move(repository.error()));
    // This repository method takes one library, while the free function list_folders returns the
    // folders of every library for the overlap check.
    auto folders = repository->repo().list_folders(library_id);
    if (!folders) return tl::unexpected(AppError(std::move(folders.error())));
    return std::move(*folders);
}

// Enabling needs the folder's row, because the watcher is given its library id and path, so an
// unknown id is refused. Disabling needs the id alone and makes no such lookup.
tl::expected<void, AppError> set_folder_watched(const AppState& state, watcher::FolderWatcher& watcher,
                                                std::int64_t folder_id, bool enable) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    if (enable) {
        auto owner = watch_folder_owner(**leased, folder_id);
        if (!owner) return tl::unexpected(AppError(std::move(owner.error())));
        if (!*owner) return tl::unexpected(AppError::other(fmt::format("library_folder {} not found", folder_id)));
        // Tested here because the rows include network locations, which add_network_folder stores
        // in the same path column.
        if (netlib_uri::is_network_uri((*owner)->path))
            return tl::unexpected(AppError::other("a network folder cannot be watched"));
        watcher.watch_folder(folder_id, (*owner)->library_id, (*owner)->path);
    } else {
        watcher.unwatch_folder(folder_id);
    }
    // The flag is stored last, so an unknown folder or a network location returns above with its
    // row unchanged. The values are bound in the order of the SQL: first the flag as 1 or 0, then
    // the id.
    auto stored = (*leased)->with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(kSetWatched, std::int64_t{enable ? 1 : 0}, folder_id); });
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    return {};
}

tl::expected<std::int64_t, AppError> count_folder_play_events(const AppState& state, std::int64_t folder_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto count =
        (*leased)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
            auto stmt = conn.bound(kFolderPlayCount, folder_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            // COUNT(*) yields a row even when nothing matches, so an unknown folder and one never
            // played both give 0.
            return *row ? (*stmt)->column_int64(0) : 0;
        });
    if (!count) return tl::unexpected(AppError(std::move(count.error())));
    return *count;
}

}  // namespace larkspin::library
