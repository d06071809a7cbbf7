/*
 * Reads a track by id through the pool, either with its artist and album names or as the file hash
 * alone. A database failure is the error, while an unknown id is a success holding an empty
 * optional, so callers have two layers to test.
 */
#include "app/lyrics/track_context.hpp"

#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::lyrics::lyrics_model {

namespace {

// The left joins keep a track without an artist or album row, which would otherwise look like an
// unknown id. The numbered column reads in track_context depend on this column order.
constexpr std::string_view kSelectContext =
    "SELECT t.file_path, t.file_hash, t.title, ar.name AS artist_name, al.title AS album_title, t.duration_ms "
    "FROM track t LEFT JOIN artist ar ON ar.id = t.primary_artist LEFT JOIN album al ON al.id = t.album_id "
    "WHERE t.id = ? LIMIT 1";
constexpr std::string_view kSelectHash = "SELECT file_hash FROM track WHERE id = ?";

}  // namespace

tl::expected<std::optional<LyricsTrackContext>, DatabaseError> track_context(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<LyricsTrackContext>, DatabaseError> {
            auto stmt = conn.bound(kSelectContext, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<LyricsTrackContext>{};
            LyricsTrackContext context;
            context.track_id = track_id;
            // A NULL path, hash or title becomes an empty string, whereas the artist and album
            // names stay optional.
            context.file_path = (*stmt)->column_text(0).value_or("");
            context.file_hash = (*stmt)->column_text(1).value_or("");
            context.title = (*stmt)->column_text(2).value_or("");
            context.artist_name = (*stmt)->column_text(3);
            context.album_title = (*stmt)->column_text(4);
            context.duration_ms = (*stmt)->column_int64(5);
            return context;
        });
}

tl::expected<std::optional<std::string>, DatabaseError> track_hash(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) { return db::optional_text(conn, kSelectHash, track_id); });
}

}  // namespace larkspin::lyrics::lyrics_model
