/*
 * Answers the unified track listing as JSON text, joining local and server tracks in one UNION ALL
 * statement. A call leases the active profile, appends a sort clause to the fixed SQL, then binds
 * the filters and streams the rows into the page on a blocking task. A server track with a
 * confirmed link to an available local track is left out, so that the pair is listed once. The
 * size of each finished text is noted and gives the next listing with the same filters its
 * starting room.
 */
#include "app/library/tracks/library_tracks.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/tracks/expand_rows.hpp"
#include "app/library/tracks/listing_size_hint.hpp"
#include "app/library/tracks/streamed_page.hpp"
#include "app/library/tracks/track_order.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/base/blocking_task.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library {

namespace {

// Parameters: library id three times, then the source twice. The sort clause
// and a line break follow.
constexpr std::string_view kLibraryTracksSql = R"(SELECT source, id, library_id, title, album_id, album_title, artist_id,
       artist_name, artist_ids, duration_ms, track_number, disc_number, year, bitrate,
       sample_rate, bit_depth, channels, codec, musical_key, file_path, file_size, added_at,
       artwork_hash, artwork_format, rating
FROM (
    SELECT 'local' AS source,
           CAST(t.id AS TEXT) AS id,
           t.library_id AS library_id,
           t.title AS title,
           CAST(t.album_id AS TEXT) AS album_id,
           al.title AS album_title,
           CAST(t.primary_artist AS TEXT) AS artist_id,
           (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar2.name AS name FROM track_artist ta2
                JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,
           (SELECT GROUP_CONCAT(id, ',') FROM (SELECT ta2.artist_id AS id FROM track_artist ta2
                JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,
           t.duration_ms AS duration_ms,
           t.track_number AS track_number,
           t.disc_number AS disc_number,
           t.year AS year,
           t.bitrate AS bitrate,
           t.sample_rate AS sample_rate,
           t.bit_depth AS bit_depth,
           t.channels AS channels,
           t.codec AS codec,
           COALESCE(NULLIF(TRIM(t.musical_key), ''),
                    (SELECT tk.musical_key FROM track_analysis tk WHERE tk.track_id = t.id)) AS musical_key,
           t.file_path AS file_path,
           t.file_size AS file_size,
           t.added_at AS added_at,
           aw.hash AS artwork_hash,
           aw.format AS artwork_format,
           t.rating AS rating,
           COALESCE(ar.canonical_name, al.album_artist) AS sort_artist,
           al.canonical_title AS sort_album
    FROM track t
    LEFT JOIN album   al ON al.id = t.album_id
    LEFT JOIN artist  ar ON ar.id = t.primary_artist
    LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)
    WHERE (? IS NULL OR t.library_id = ?)
      AND t.is_available = 1
    UNION ALL
    SELECT 'remote', rt.remote_id, NULL, rt.title, rt.album_id, rt.album, rt.artist_id, rt.artist, NULL,
           rt.duration_ms, rt.track_no, rt.disc_no, rt.year, rt.bitrate, NULL, NULL, NULL, rt.suffix, NULL,
           NULL, rt.size, rt.cached_at, rt.artwork_hash, NULL, NULL,
           COALESCE(rt.sort_artist, rt.artist), COALESCE(rt.sort_album, rt.album)
    FROM remote_track rt
    WHERE rt.in_catalogue = 1
      AND NOT EXISTS (SELECT 1 FROM remote_track_link l
                      JOIN track lt ON lt.id = l.local_track_id
                      WHERE l.remote_track_id = rt.remote_id
                        AND l.status = 'confirmed'
                        AND lt.is_available = 1)
      AND ? IS NULL
)
WHERE (? IS NULL OR source = ?)
)";

}  // namespace

// The text stops after the outer filter, so run as it stands it promises no row order.
std::string_view library_tracks::unified_statement() { return kLibraryTracksSql; }

namespace {

// Which listing a text size was noted for.
struct LibraryTrackListKey {
    // Sort order and direction are not part of the key: they rearrange the rows without changing
    // which ones are listed.
    std::int64_t profile_id = 0;
    // None is the listing over all libraries, keyed apart from that of any single library.
    std::optional<std::int64_t> library_id;
    std::optional<std::string> source;
    bool operator==(const LibraryTrackListKey&) const = default;
};

}  // namespace

tl::expected<wire::RawJson, AppError> list_library_tracks(const AppState& state,
                                                          std::optional<std::int64_t> library_id,
                                                          const std::optional<std::string>& source,
                                                          const std::optional<std::string>& order_by,
                                                          const std::optional<std::string>& direction) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These are references into `active`, which has to stay alive until the blocking task below
    // has finished with the lease.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // The order clause is picked from a fixed table; no argument text reaches it.
    std::string sql(kLibraryTracksSql);
    sql += browse::track_order_clause(order_by, direction);
    sql += '\n';

    // Static, so that a size noted by one call is still there for later calls.
    static ListingSizeHint<LibraryTrackListKey> sizes;
    const LibraryTrackListKey key{profile_id, library_id, source};
    // The rows are expanded as they are read; work that throws did not complete.
    auto joined = base::run_blocking_task([&] {
        return (*leased).with_connection(
            [&](db::SqliteConnection& conn) -> tl::expected<wire::RawJson, DatabaseError> {
                // The values follow the placeholders in textual order, and an unset one must
                // arrive as NULL to switch its filter off. With library_id 7 and no source, the
                // local half keeps library 7, the remote half yields nothing because its `? IS
                // NULL` is false, and the outer filter passes every row. Library 7 with source
                // "remote" therefore gives an empty page.
                auto stmt = conn.bound(sql, library_id, library_id, library_id, source, source);
                if (!stmt) return tl::unexpected(stmt.error());
                // Uses the same row filter as expand_rows, so a server row gets no thumbnail
                // lookup even when it carries an artwork hash.
                return stream_track_page<LibraryTrackPage, LibraryTrackEntry>(
                    **stmt, thumbnails::path_text(artwork_dir), artwork_dir, sizes.room(key),
                    library_tracks::has_local_artwork);
            });
    });
    // Two layers can fail: `joined` is empty when the task threw, while the `page` inside it
    // carries a database error.
    if (!joined) return tl::unexpected(AppError::other("library track row expand join: " + joined.error()));
    auto& page = *joined;
    if (!page) return tl::unexpected(AppError(repository::database_error(std::move(page.error()))));
    // Noted only after a successful read, so a failed listing leaves the earlier size in place,
    // and before the move below gives the text away.
    sizes.note(key, page->text.size());
    return std::move(*page);
}

}  // namespace larkspin::library
