/*
 * Reads and writes libraries and their folders, each method borrowing one pool connection for its
 * whole work and lifting a database error into the repository's result. Listings turn rows into
 * records by column name, so a column or alias renamed in a query must be renamed in the record's
 * description too. The id lists and the folder writes read plain integers instead. No method opens
 * a transaction, so the insert and the lookup of ensure_folder are two separate steps.
 */
#include "core/repository/libraries.hpp"

#include "core/db/row.hpp"
#include "core/repository/row_reader.hpp"

namespace larkspin {

using repository::lift;
using repository::Result;

namespace {

// Each group of counts is aggregated per library in its own subquery before the join, so tracks,
// genres and folders cannot multiply one another. Within the first, a track with three artists
// makes three rows and still counts once through DISTINCT, and the LEFT JOIN keeps a track without
// artists in the count. Unavailable tracks are left out, while folders count in any state.
constexpr std::string_view kListLibraries =
    "SELECT l.id, l.name, l.description, l.color_id, l.icon_id, l.created_at, l.updated_at,"
    " COALESCE(tc.track_count, 0) AS track_count, COALESCE(tc.album_count, 0) AS album_count,"
    " COALESCE(tc.artist_count, 0) AS artist_count, COALESCE(gc.genre_count, 0) AS genre_count,"
    " COALESCE(fc.folder_count, 0) AS folder_count"
    " FROM library l"
    " LEFT JOIN (SELECT t.library_id, COUNT(DISTINCT t.id) AS track_count, COUNT(DISTINCT t.album_id) AS album_count,"
    " COUNT(DISTINCT ta.artist_id) AS artist_count"
    " FROM track t LEFT JOIN track_artist ta ON ta.track_id = t.id"
    " WHERE t.is_available = 1 GROUP BY t.library_id) tc ON tc.library_id = l.id"
    " LEFT JOIN (SELECT t.library_id, COUNT(DISTINCT tg.genre_id) AS genre_count"
    " FROM track t JOIN track_genre tg ON tg.track_id = t.id"
    " WHERE t.is_available = 1 GROUP BY t.library_id) gc ON gc.library_id = l.id"
    " LEFT JOIN (SELECT library_id, COUNT(*) AS folder_count FROM library_folder GROUP BY library_id) fc"
    " ON fc.library_id = l.id"
    " ORDER BY l.updated_at DESC";
constexpr std::string_view kGetLibrary = "SELECT id FROM library WHERE id = ?";
constexpr std::string_view kListFolders =
    "SELECT id, library_id, path, last_scanned_at, is_watched FROM library_folder WHERE library_id = ? ORDER BY id";
constexpr std::string_view kFolderIds = "SELECT id FROM library_folder WHERE library_id = ? ORDER BY id";
constexpr std::string_view kAddFolder =
    "INSERT INTO library_folder (library_id, path, last_scanned_at, is_watched) VALUES (?, ?, NULL, 0)";
constexpr std::string_view kInsertFolderIfMissing =
    "INSERT OR IGNORE INTO library_folder (library_id, path, last_scanned_at, is_watched) VALUES (?, ?, NULL, 0)";
constexpr std::string_view kFolderByPath = "SELECT id FROM library_folder WHERE library_id = ? AND path = ?";
constexpr std::string_view kTouch = "UPDATE library SET updated_at = ? WHERE id = ?";

// Steps the statement to its end, keeping the first column; a failed step drops the ids read so
// far.
tl::expected<std::vector<std::int64_t>, DatabaseError> ids_of(db::SqliteStatement& stmt) {
    std::vector<std::int64_t> ids;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return ids;
        ids.push_back(stmt.column_int64(0));
    }
}

}  // namespace

tl::expected<LibrarySummary, CoreError> LibrarySummary::from_row(const db::SqliteStatement& row) {
    return lift(repository::read_row_defaulting<LibrarySummary>(row, "profile_id"));
}

Result<std::vector<LibrarySummary>> LibraryRepository::list_libraries() const {
    return lift(pool_.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<LibrarySummary>, DatabaseError> {
        auto stmt = conn.bound(kListLibraries);
        if (!stmt) return tl::unexpected(stmt.error());
        return repository::read_rows_defaulting<LibrarySummary>(**stmt, "profile_id");
    }));
}

Result<bool> LibraryRepository::get_library(std::int64_t id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto stmt = conn.bound(kGetLibrary, id);
        if (!stmt) return tl::unexpected(stmt.error());
        // Stepping tells whether there is a row, which is the whole answer.
        return (*stmt)->step();
    }));
}

Result<std::vector<LibraryFolder>> LibraryRepository::list_folders(std::int64_t library_id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryFolder>, DatabaseError> {
        auto stmt = conn.bound(kListFolders, library_id);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<LibraryFolder>(**stmt);
    }));
}

Result<std::vector<std::int64_t>> LibraryRepository::folder_ids(std::int64_t library_id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = conn.bound(kFolderIds, library_id);
        if (!stmt) return tl::unexpected(stmt.error());
        return ids_of(**stmt);
    }));
}

Result<std::int64_t> LibraryRepository::add_folder(std::int64_t library_id, std::string_view path) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(kAddFolder, library_id, path);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
        // The rowid belongs to the connection that inserted, so it is read before the connection
        // goes back to the pool.
        return conn.last_insert_rowid();
    }));
}

Result<std::int64_t> LibraryRepository::ensure_folder(std::int64_t library_id, std::string_view path) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        {
            auto stmt = conn.bound(kInsertFolderIfMissing, library_id, path);
            if (!stmt) return tl::unexpected(stmt.error());
            if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
            // An ignored insert changes no row, and last_insert_rowid would then still name an
            // earlier insert, so the id is taken from it only after a change.
            if (conn.changes() > 0) return conn.last_insert_rowid();
        }
        auto stmt = conn.bound(kFolderByPath, library_id, path);
        if (!stmt) return tl::unexpected(stmt.error());
        auto ids = ids_of(**stmt);
        if (!ids) return tl::unexpected(ids.error());
        // The unique (library, path) pair allows one row at most. There is none when the folder
        // was deleted between the two statements, or when the insert was ignored over some other
        // constraint; either becomes an error rather than a made-up id.
        if (ids->size() != 1)
            return tl::unexpected(DatabaseError{"no library folder with that path after inserting it", 0,
                                                DatabaseError::Kind::Decode});
        return ids->front();
    }));
}

// An unknown id updates no row and still succeeds. A `when` newer than that of the other libraries
// puts this one first in list_libraries.
Result<void> LibraryRepository::touch(std::int64_t id, std::int64_t when) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kTouch, when, id);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    }));
}

}  // namespace larkspin
