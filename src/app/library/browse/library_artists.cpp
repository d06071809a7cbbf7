/*
 * Builds the artist list in two stages: one SQL statement joins local and server artists, filters
 * and orders them, and a pass over the thumbnail folders then sets the flags the database does not
 * hold. list_library_artists runs both: it puts the statement together from fixed text and an
 * order clause, reads the rows on a leased connection, and expands them in a blocking task once
 * the read has succeeded. Row order is settled by the statement, and the expansion keeps it. A
 * failure at either stage returns an error instead of a partial page.
 */
#include "app/library/browse/library_artists.hpp"

#include <tuple>
#include <string_view>
#include <utility>

#include "app/library/browse/list_summaries.hpp"
#include "app/library/browse/order_clauses.hpp"
#include "app/library/browse/row_columns.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/pool.hpp"

namespace larkspin::library::library_artists {

namespace {

// A server artist is an open grouping, so the proof differs from the albums': a
// local artist found through a confirmed link must hold at least two confirmed
// links with current content hashes, and no confirmed link may lead from the
// server artist to another local artist (or none), nor from the local artist to
// another server artist (or none).
//
// The local half reads the per-artist sums (grouped again by artist so that its
// rows come in artist id order, as they did when grouping the credit rows).
constexpr std::string_view kLibraryArtistsHead =
    "SELECT source, id, name, track_count, album_count, artwork_hash, artwork_format,\n"
    "       picture_hash, picture_url\n"
    "FROM (\n"
    "  SELECT 'local' AS source, CAST(ar.id AS TEXT) AS id, ar.name AS name,\n"
    "         c.track_count AS track_count, c.album_count AS album_count,\n"
    "         aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "         da.picture_hash AS picture_hash, da.picture_url AS picture_url,\n"
    "         ar.canonical_name AS sort_name\n"
    "  FROM ";
// The joined sums take the first two placeholders, this text the other three. A library id empties
// the server half, while the source filter sits outside the union and covers both halves. Example:
// a server artist has three catalogue tracks with confirmed links to available tracks of local
// artist 7, two of them with current hashes; if artist 7 links to no other server artist, the
// server row is dropped. With one current hash the count is 1, below 2, and both rows stay. The IS
// NULL tests beside <> are needed because comparing with NULL is never true in SQL, so a track
// without an artist would otherwise not block the match.
constexpr std::string_view kLibraryArtistsTail =
    " c\n"
    "  JOIN artist ar       ON ar.id = c.artist_id\n"
    "  LEFT JOIN artwork aw ON aw.id = ar.artwork_id\n"
    "  LEFT JOIN app.metadata_artist da ON da.deezer_id = ar.deezer_id\n"
    "  GROUP BY ar.id\n"
    "  UNION ALL\n"
    "  SELECT 'remote', ra.remote_id, ra.name,\n"
    "         (SELECT COUNT(*) FROM remote_track rt WHERE rt.artist_id = ra.remote_id AND rt.in_catalogue = 1),\n"
    "         (SELECT COUNT(*) FROM remote_album rb WHERE rb.artist_id = ra.remote_id),\n"
    "         ra.artwork_hash, NULL, NULL, NULL,\n"
    "         COALESCE(ra.sort_key, ra.name)\n"
    "  FROM remote_artist ra\n"
    "  WHERE ? IS NULL\n"
    "  AND NOT EXISTS (\n"
    "    SELECT 1 FROM remote_track rt0\n"
    "    JOIN remote_track_link l0 ON l0.remote_track_id = rt0.remote_id AND l0.status = 'confirmed'\n"
    "    JOIN track t0 ON t0.id = l0.local_track_id AND t0.is_available = 1 AND t0.primary_artist IS NOT NULL\n"
    "    WHERE rt0.artist_id = ra.remote_id AND rt0.in_catalogue = 1\n"
    "      AND (SELECT COUNT(*) FROM remote_track rt1\n"
    "           JOIN remote_track_link l1 ON l1.remote_track_id = rt1.remote_id AND l1.status = 'confirmed'\n"
    "           JOIN track t1 ON t1.id = l1.local_track_id AND t1.is_available = 1\n"
    "           JOIN local_full_hash h1 ON h1.track_id = t1.id AND h1.file_size = t1.file_size\n"
    "                                  AND h1.file_modified = t1.file_modified\n"
    "           WHERE rt1.artist_id = ra.remote_id AND rt1.in_catalogue = 1\n"
    "             AND t1.primary_artist = t0.primary_artist) >= 2\n"
    "      AND NOT EXISTS (\n"
    "        SELECT 1 FROM remote_track rt2\n"
    "        JOIN remote_track_link l2 ON l2.remote_track_id = rt2.remote_id AND l2.status = 'confirmed'\n"
    "        JOIN track t2 ON t2.id = l2.local_track_id AND t2.is_available = 1\n"
    "        WHERE rt2.artist_id = ra.remote_id AND rt2.in_catalogue = 1\n"
    "          AND (t2.primary_artist IS NULL OR t2.primary_artist <> t0.primary_artist))\n"
    "      AND NOT EXISTS (\n"
    "        SELECT 1 FROM track t3\n"
    "        JOIN remote_track_link l3 ON l3.local_track_id = t3.id AND l3.status = 'confirmed'\n"
    "        JOIN remote_track rt3 ON rt3.remote_id = l3.remote_track_id AND rt3.in_catalogue = 1\n"
    "        WHERE t3.primary_artist = t0.primary_artist AND t3.is_available = 1\n"
    "          AND (rt3.artist_id IS NULL OR rt3.artist_id <> ra.remote_id)))\n"
    ")\n"
    "WHERE (? IS NULL OR source = ?)\n";

}  // namespace

// The first list names the fields the statement has no column for, so a new field filled in by
// expand_rows belongs there too; the second sets the order in which columns are read, which
// decides the error reported when several are bad.
tl::expected<std::vector<LibraryArtistEntry>, DatabaseError> read_library_artist_rows(db::SqliteStatement& stmt) {
    // The picture's address is read before its hash, though the answer lists the
    // hash first, so a row with both bad names the address.
    return browse::read_rows_except<LibraryArtistEntry>(
        stmt, {"artwork_has_1x", "artwork_has_2x", "picture_has_1x", "picture_has_2x"},
        {"source", "id", "name", "track_count", "album_count",
         "artwork_hash", "artwork_format", "picture_url", "picture_hash"});
}

// Takes the rows by value and changes only the flags, so order and count stay as read. The first
// pass counts the hashes to look up, the second looks them up.
std::vector<LibraryArtistEntry> expand_rows(std::vector<LibraryArtistEntry> rows, const std::filesystem::path& artwork_folder,
                                          const std::filesystem::path& metadata_artwork_folder) {
    std::size_t with_artwork = 0;
    std::size_t with_picture = 0;
    for (const auto& row : rows) {
        // A remote row can carry an artwork hash too, so the source has to be tested here and not
        // just the hash; both loops must skip the same rows for the counts to match the look-ups.
        if (row.source != "local") continue;
        with_artwork += row.artwork_hash ? 1 : 0;
        with_picture += row.picture_hash ? 1 : 0;
    }
    // Artwork and pictures lie in different folders, hence an index for each. The counts are of
    // rows, not distinct hashes: two local artists sharing one cover count as 2.
    const auto artwork_index = thumbnails::ThumbnailIndex::build(artwork_folder, with_artwork);
    const auto picture_index = thumbnails::ThumbnailIndex::build(metadata_artwork_folder, with_picture);
    for (auto& row : rows) {
        if (row.source != "local") continue;
        if (row.artwork_hash) {
            // The flags come as a pair, 1x first, and are assigned by position.
            std::tie(row.artwork_has_1x, row.artwork_has_2x) = artwork_index.thumbnail_flags(*row.artwork_hash);
        }
        if (row.picture_hash) {
            std::tie(row.picture_has_1x, row.picture_has_2x) = picture_index.thumbnail_flags(*row.picture_hash);
        }
    }
    return rows;
}

// Leases the active profile's database, reads the ordered rows, then expands them. An unknown
// source text gives an empty list, not an error.
tl::expected<LibraryArtistPage, AppError> list_library_artists(const AppState& state,
                                                               std::optional<std::int64_t> library_id,
                                                               const std::optional<std::string>& source,
                                                               const std::optional<std::string>& order_by,
                                                               const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into active, which therefore has to live as long as they are used.
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);
    const auto metadata_folder = state.paths().metadata_artwork_dir();

    // Built anew on each call because the ordering is part of the SQL text; a bound value cannot
    // stand for a column or a direction.
    std::string sql(kLibraryArtistsHead);
    sql += browse::kArtistCreditSums;
    sql += kLibraryArtistsTail;
    sql += browse::library_artist_order_clause(order_by, direction);
    sql += '\n';
    auto rows = leased->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryArtistEntry>, DatabaseError> {
            // Values bind by position: two library ids for the credit sums, one for the server
            // half, then the source twice. With no library id, the totals branch supplies the
            // local rows and library_id = NULL matches nothing; with id 5 it is the other way
            // round.
            auto stmt = conn.bound(sql, library_id, library_id, library_id, source, source);
            if (!stmt) return tl::unexpected(stmt.error());
            // All rows are read out here, while the connection is held, so nothing needs the
            // statement afterwards.
            return read_library_artist_rows(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // The expansion looks at picture files; work that throws did not complete.
    auto expanded =
        base::run_blocking_task([&] { return expand_rows(std::move(*rows), artwork_folder, metadata_folder); });
    // By now the rows have been moved into the task, so only expanded may be used.
    if (!expanded) return tl::unexpected(AppError::other("library artist row expand join: " + expanded.error()));
    // Filled in by member order; both folders are strings, so swapping them would still compile.
    return LibraryArtistPage{thumbnails::path_text(artwork_folder), thumbnails::path_text(metadata_folder),
                             std::move(*expanded)};
}

}  // namespace larkspin::library::library_artists
