/*
 * Lists the tracks below a folder by comparing stored paths with a prefix range, either as full
 * rows in a chosen order or as bare ids in path order. list_folder_tracks extends the shared
 * library statement with a folder filter and a sort clause, reads the rows on the profile's
 * connection and expands them against the artwork folder once the read is over. folder_track_ids
 * uses its own short statement and skips the expansion. Because the first statement is put
 * together from pieces, its values must be bound in the order in which the pieces are joined.
 */
#include "app/library/folders/folder_tracks.hpp"

#include <string_view>
#include <utility>

#include "app/library/folders/folder_paths.hpp"
#include "app/library/tracks/expand_rows.hpp"
#include "app/library/tracks/library_tracks.hpp"
#include "app/library/tracks/track_order.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/single_value.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::folders {

namespace {

// Follows the unified statement's outer filter. Parameters: prefix, prefix end,
// the recursive flag, the prefix length in characters plus one, the separator.
constexpr std::string_view kFolderTracksClause = "AND source = 'local'\n"
                                                 "AND file_path >= ?\n"
                                                 "AND file_path <  ?\n"
                                                 "AND (? = 1 OR instr(substr(file_path, ?), ?) = 0)\n";

// There is no depth test here, so the ids cover the folder and everything below it.
constexpr std::string_view kFolderTrackIdsSql = R"(SELECT id
FROM track
WHERE (? IS NULL OR library_id = ?)
AND is_available = 1
AND file_path >= ?
AND file_path <  ?
ORDER BY file_path COLLATE NOCASE)";

}  // namespace

tl::expected<LibraryTrackPage, AppError> list_folder_tracks(const AppState& state,
                                                            std::optional<std::int64_t> library_id,
                                                            const std::string& path, bool recursive,
                                                            const std::optional<std::string>& order_by,
                                                            const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const PrefixRange range = prefix_range(path);
    // substr counts from 1: the prefix "/music/" has 7 characters, so the rest starts at 8. For
    // "/music/rock/a.flac" that rest is "rock/a.flac", whose separator keeps the track out of a
    // listing that is not recursive.
    const auto after_prefix = static_cast<std::int64_t>(char_count(range.prefix)) + 1;
    const std::string separator(1, kFolderSeparator);
    // The sort clause is picked from a fixed table; no argument text reaches it.
    std::string sql(library_tracks::unified_statement());
    // The clause opens with AND and so continues the WHERE of the shared statement; it has to come
    // before the sort clause.
    sql += kFolderTracksClause;
    sql += browse::track_order_clause(order_by, direction);
    sql += '\n';
    // A typed null for the two source parameters of the shared statement; the folder clause itself
    // restricts the rows to local tracks.
    const std::optional<std::string> no_source;

    auto rows = leased->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryTrackEntry>, DatabaseError> {
            // The first five values belong to the shared statement and the last five to the folder
            // clause. A parameter added to either text needs its value at the matching place here,
            // or all later ones shift.
            auto stmt = conn.bound(sql, library_id, library_id, library_id, no_source, no_source, range.prefix,
                                   range.end, std::int64_t{recursive ? 1 : 0}, after_prefix, separator);
            if (!stmt) return tl::unexpected(stmt.error());
            return read_library_track_rows(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(repository::database_error(std::move(rows.error()))));
    // Runs after the connection callback has returned and takes the rows over, so they must not be
    // used afterwards. Work that throws comes back as an error instead of a partial page.
    auto expanded = base::run_blocking_task([&] { return library_tracks::expand_rows(std::move(*rows), artwork_dir); });
    if (!expanded) return tl::unexpected(AppError::other("library track row expand join: " + expanded.error()));
    return LibraryTrackPage{thumbnails::path_text(artwork_dir), std::move(*expanded)};
}

tl::expected<std::vector<std::int64_t>, AppError> folder_track_ids(const AppState& state,
                                                                   std::optional<std::int64_t> library_id,
                                                                   const std::string& path) {
    // The pool is enough here, since ids need no artwork folder and therefore no profile id.
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    const PrefixRange range = prefix_range(path);
    auto ids = (*leased)->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
            auto stmt = conn.bound(kFolderTrackIdsSql, library_id, library_id, range.prefix, range.end);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::int64_t> out;
            // A failure partway through discards the ids already appended, so the caller gets the
            // full list or an error. A folder without tracks gives an empty list.
            if (auto read = db::append_int64_column(**stmt, out); !read) return tl::unexpected(read.error());
            return out;
        });
    if (!ids) return tl::unexpected(AppError(repository::database_error(std::move(ids.error()))));
    return std::move(*ids);
}

}  // namespace larkspin::library::folders
