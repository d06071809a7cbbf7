/*
 * Turns a workshop source into rows in two stages: statements on a pooled connection collect the
 * tracks, then each file is read for its current tag values. One vector of rows goes through both
 * stages; the first fills the database columns, the second fills either `values` or `error` in
 * place. A database error ends the open, while trouble with a file stays in its own row.
 */
#include "app/library/tag_workshop/open.hpp"

#include <unordered_set>

#include "app/library/tag_workshop/file_steps.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"

namespace larkspin::tag_workshop {

namespace {

// A missing disc number counts as disc 1; a missing track number sorts last.
constexpr std::string_view kAlbumTracks =
    "SELECT id, album_id, file_path, duration_ms FROM track WHERE album_id = ? AND is_available = 1"
    " ORDER BY COALESCE(disc_number, 1), track_number IS NULL, track_number, file_path";
// Must name the same four columns in the same order as kAlbumTracks, because row_of reads both by
// position.
constexpr std::string_view kAvailableTrack =
    "SELECT id, album_id, file_path, duration_ms FROM track WHERE id = ? AND is_available = 1";

WorkshopRow row_of(const db::SqliteStatement& s) {
    WorkshopRow row;
    row.track_id = s.column_int64(0);
    if (!s.column_is_null(1)) row.album_id = s.column_int64(1);
    row.file_path = s.column_text(2).value_or("");
    row.duration_ms = s.column_int64(3);
    return row;
}

// Adds a row for each result the statement yields for one bound key; a key that matches nothing
// adds none and is no error.
tl::expected<void, DatabaseError> append_rows(db::SqliteConnection& conn, std::string_view sql, std::int64_t key,
                                              std::vector<WorkshopRow>& rows) {
    auto stmt = conn.bound(sql, key);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return {};
        rows.push_back(row_of(**stmt));
    }
}

tl::expected<std::vector<WorkshopRow>, DatabaseError> gather(db::SqliteConnection& conn,
                                                             const WorkshopSource& source) {
    std::vector<WorkshopRow> rows;
    if (const auto* album = std::get_if<AlbumSource>(&source)) {
        if (auto done = append_rows(conn, kAlbumTracks, album->album_id, rows); !done)
            return tl::unexpected(done.error());
        return rows;
    }
    std::unordered_set<std::int64_t> seen;
    for (const auto id : std::get<TracksSource>(source).track_ids) {
        // For the ids 7, 3, 7 the second 7 is not inserted and is passed over, so the rows come
        // out as 7, 3.
        if (!seen.insert(id).second) continue;
        if (auto done = append_rows(conn, kAvailableTrack, id, rows); !done) return tl::unexpected(done.error());
    }
    return rows;
}

// A network file is refused on its path alone, before any attempt to read it.
void read_values(WorkshopRow& row) {
    if (netlib_uri::is_network_uri(row.file_path)) {
        row.error = std::string(kNetworkShareRefused);
        return;
    }
    auto values = read_file_values(row.file_path);
    if (values) row.values = std::move(*values);
    else row.error = std::move(values.error());
}

}  // namespace

tl::expected<WorkshopOpenResult, AppError> open_source(const AppState& state, std::int64_t profile_id,
                                                       const WorkshopSource& source) {
    auto repo = profile_repo(state, profile_id);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    auto rows = repo->pool().with_connection([&](db::SqliteConnection& conn) { return gather(conn, source); });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    WorkshopOpenResult result;
    // Counted before the cut, and cut before the reads: a source of 7000 tracks answers a total of
    // 7000 with 5000 rows, and the other 2000 files are not read.
    result.total = rows->size();
    if (rows->size() > kOpenRowLimit) rows->resize(kOpenRowLimit);
    // The file reads run as one blocking task; one that throws did not complete.
    auto read = base::run_blocking_task([&] {
        for (auto& row : *rows) read_values(row);
    });
    if (!read) return tl::unexpected(AppError::other("tag workshop read join: " + read.error()));
    result.rows = std::move(*rows);
    return result;
}

}  // namespace larkspin::tag_workshop
