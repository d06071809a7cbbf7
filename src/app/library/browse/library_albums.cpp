#include "app/library/browse/library_albums.hpp"

#include "core/artwork/thumbnail_flags.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "app/library/browse/album_list_rows.hpp"
#include "app/library/browse/album_sort.hpp"
#include "app/library/browse/list_summaries.hpp"
#include "app/library/browse/order_clauses.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::library_albums {

namespace {

// The remote half leaves out a server album that the mirror has walked when a
// local album (found through a confirmed link, never by scanning the catalogue)
// matches it both ways: every in-catalogue server track links to an available
// track of that album, and every available track of that album links back and
// has a content hash taken from the file as it is now.
// The local half reads the per-album sums unit by unit (added up in AlbumListRows).
// The rows carry the columns the order reads and list_library_albums sorts them
// itself (library_album_order_clause describes the same order): rows that tie
// keep the order SQLite's stable sort kept, local albums by id, then the remote
// ones as the statement reads them.
constexpr std::string_view kLibraryAlbumsHead =
    "SELECT 'local' AS source, CAST(al.id AS TEXT) AS id, al.title AS title,\n"
    "       COALESCE(ar.name, al.album_artist) AS artist_name, al.year AS year,\n"
    "       t.track_count AS track_count, t.total_duration_ms AS total_duration_ms,\n"
    "       aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       t.max_bit_depth AS max_bit_depth, t.max_sample_rate AS max_sample_rate,\n"
    "       al.canonical_title AS sort_title,\n"
    "       COALESCE(ar.canonical_name, al.album_artist) AS sort_artist,\n"
    "       t.added_at AS added_at, al.id AS album_id\n"
    "FROM album_track_sums t\n"
    "CROSS JOIN album al  ON al.id = t.album_id\n"
    "LEFT JOIN artist ar  ON ar.id = al.artist_id\n"
    "LEFT JOIN artwork aw ON aw.id = al.artwork_id\n"
    "WHERE (? IS NULL OR ? = 'local') AND ";
constexpr std::string_view kLibraryAlbumsTail =
    "\n"
    "UNION ALL\n"
    "SELECT 'remote', ra.remote_id, ra.title, ra.artist, ra.year, ra.song_count, ra.duration_ms,\n"
    "       ra.artwork_hash, NULL, NULL, NULL,\n"
    "       COALESCE(ra.sort_title, ra.title), COALESCE(ra.sort_artist, ra.artist), ra.created_at, NULL\n"
    "FROM remote_album ra\n"
    "WHERE (? IS NULL OR ? = 'remote') AND ? IS NULL\n"
    "AND NOT (\n"
    "    ra.mirrored_at IS NOT NULL AND EXISTS (\n"
    "      SELECT 1 FROM remote_track rt0\n"
    "      JOIN remote_track_link l0 ON l0.remote_track_id = rt0.remote_id AND l0.status = 'confirmed'\n"
    "      JOIN track t0 ON t0.id = l0.local_track_id AND t0.is_available = 1 AND t0.album_id IS NOT NULL\n"
    "      WHERE rt0.album_id = ra.remote_id AND rt0.in_catalogue = 1\n"
    "        AND NOT EXISTS (\n"
    "          SELECT 1 FROM remote_track rt1\n"
    "          WHERE rt1.album_id = ra.remote_id AND rt1.in_catalogue = 1\n"
    "            AND NOT EXISTS (\n"
    "              SELECT 1 FROM remote_track_link l1\n"
    "              JOIN track t1 ON t1.id = l1.local_track_id\n"
    "              WHERE l1.remote_track_id = rt1.remote_id AND l1.status = 'confirmed'\n"
    "                AND t1.is_available = 1 AND t1.album_id = t0.album_id))\n"
    "        AND NOT EXISTS (\n"
    "          SELECT 1 FROM track t2\n"
    "          WHERE t2.album_id = t0.album_id AND t2.is_available = 1\n"
    "            AND (NOT EXISTS (\n"
    "                   SELECT 1 FROM remote_track_link l2\n"
    "                   JOIN remote_track rt2 ON rt2.remote_id = l2.remote_track_id\n"
    "                   WHERE l2.local_track_id = t2.id AND l2.status = 'confirmed'\n"
    "                     AND rt2.album_id = ra.remote_id AND rt2.in_catalogue = 1)\n"
    "                 OR NOT EXISTS (\n"
    "                   SELECT 1 FROM local_full_hash h2\n"
    "                   WHERE h2.track_id = t2.id AND h2.file_size = t2.file_size\n"
    "                     AND h2.file_modified = t2.file_modified)))))\n";

browse::AlbumListSizes g_library_album_list_sizes;

constexpr std::size_t kSourceField = browse::FlatRows<LibraryAlbumRow>::field(&LibraryAlbumRow::source);
constexpr std::size_t kArtworkHashField = browse::FlatRows<LibraryAlbumRow>::field(&LibraryAlbumRow::artwork_hash);

// Above every album id (SQLite's row ids stay below 2^63).
constexpr std::int64_t kRemoteTieBase = std::int64_t{1} << 62;

}  // namespace

tl::expected<wire::RawJson, AppError> list_library_albums(const AppState& state, std::optional<std::int64_t> library_id,
                                                          const std::optional<std::string>& source,
                                                          const std::optional<std::string>& order_by,
                                                          const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);

    static const std::string sql = std::string(kLibraryAlbumsHead) + std::string(browse::kAlbumUnitsInLibrary) +
                                   std::string(kLibraryAlbumsTail);
    std::optional<browse::AlbumListRows<LibraryAlbumRow>> rows;
    auto read = leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(sql, source, source, library_id, library_id, source, source, library_id);
        if (!stmt) return tl::unexpected(stmt.error());
        rows.emplace(**stmt, browse::album_order(order_by, direction), g_library_album_list_sizes);
        const int album_id = db::column_index(**stmt, "album_id").value_or(-1);
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return {};
            // The remote rows after every local one, in the order read.
            const std::int64_t tie = (*stmt)->column_is_null(album_id)
                                         ? kRemoteTieBase + static_cast<std::int64_t>(rows->size())
                                         : (*stmt)->column_int64(album_id);
            if (auto row = rows->read(**stmt, tie); !row) {
                (*stmt)->reset();
                return row;
            }
        }
    });
    if (!read) return tl::unexpected(AppError(std::move(read.error())));
    // The page's thumbnail look-ups are the row expansion; work that throws did not complete.
    auto page = base::run_blocking_task([&] {
        return rows->page<LibraryAlbumPage>(thumbnails::path_text(artwork_folder), artwork_folder,
                                            [](const browse::FlatRows<LibraryAlbumRow>& r, std::size_t row) {
                                                return r.text(row, kSourceField) == "local" &&
                                                       r.text(row, kArtworkHashField).has_value();
                                            });
    });
    if (!page) return tl::unexpected(AppError::other("library album row expand join: " + page.error()));
    return std::move(*page);
}

}  // namespace larkspin::library::library_albums
