/*
 * Finds the albums a folder's tracks belong to and rewrites the stored year of those whose year no
 * longer fits their tracks. The folder's album ids and the caller's extra ones go into one list,
 * which is made distinct, cut into groups and put through a statement that works out and updates
 * the years in one go. That statement leaves albums with the right year alone, so its change
 * counts add up to the number of albums that changed.
 */
#include "core/repository/albums.hpp"
#include "core/db/single_value.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/scan_page_cache.hpp"

#include <algorithm>
#include <string>

namespace larkspin::albums {

namespace {

constexpr std::string_view kFolderAlbums =
    "SELECT DISTINCT album_id FROM track WHERE folder_id = ? AND album_id IS NOT NULL";

// The statement for a group of `count` ids (only the number of placeholders varies).
std::string recompute_statement(std::size_t count) {
    // A track without a disc number sorts as disc 1, and one without a track number after the
    // numbered ones of its disc. An album without a suitable track still gets a row in chosen,
    // with a null year, so its old year is cleared.
    std::string sql =
        "WITH chosen AS (SELECT al.id AS album_id,"
        " (SELECT t.year FROM track t WHERE t.album_id = al.id AND t.is_available = 1 AND t.year IS NOT NULL"
        " ORDER BY COALESCE(t.disc_number, 1), COALESCE(t.track_number, 2147483647), t.file_path COLLATE NOCASE, t.id"
        " LIMIT 1) AS year"
        " FROM album al WHERE al.id IN (";
    sql += db::question_marks(count, ", ");
    // IS NOT also tells a null from a number, where <> would give null and skip the album.
    sql += "))"
           " UPDATE album SET year = chosen.year FROM chosen"
           " WHERE album.id = chosen.album_id AND album.year IS NOT chosen.year";
    return sql;
}

}  // namespace

tl::expected<std::uint64_t, DatabaseError> refresh_years_for_albums(db::SqliteConnection& conn,
                                                                   std::span<const std::int64_t> album_ids) {
    std::vector<std::int64_t> ids(album_ids.begin(), album_ids.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::uint64_t total = 0;
    // With 2000 distinct ids the groups hold 900, 900 and 200; with none, no statement is built
    // and the answer is 0.
    for (std::size_t start = 0; start < ids.size(); start += kYearBatch) {
        const std::size_t count = std::min(kYearBatch, ids.size() - start);
        auto stmt = conn.prepare(recompute_statement(count));
        if (!stmt) return tl::unexpected(stmt.error());
        for (std::size_t i = 0; i < count; ++i)
            if (auto r = stmt->bind(static_cast<int>(i + 1), ids[start + i]); !r) return tl::unexpected(r.error());
        if (auto r = stmt->run(); !r) return tl::unexpected(r.error());
        total += static_cast<std::uint64_t>(conn.changes());
    }
    return total;
}

repository::Result<std::uint64_t> refresh_album_years(db::Pool& pool, std::int64_t folder_id,
                                                      std::span<const std::int64_t> more) {
    std::vector<std::int64_t> ids;
    {
        auto listed = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            auto stmt = conn.cached(kFolderAlbums);
            if (!stmt) return tl::unexpected(stmt.error());
            if (auto r = (*stmt)->bind(1, folder_id); !r) return r;
            return db::append_int64_column(**stmt, ids);
        });
        if (!listed) return tl::unexpected(repository::database_error(listed.error()));
    }
    ids.insert(ids.end(), more.begin(), more.end());
    return repository::lift(pool.with_connection([&](db::SqliteConnection& conn) {
        // Run after every scan over the albums of the whole folder: its pages are
        // read once, not browsed again.
        const db::ScanPageCache page_cache(conn);
        return refresh_years_for_albums(conn, ids);
    }));
}

}  // namespace larkspin::albums
