#include "app/mpd/songs/song_queries.hpp"

#include <string>

#include "core/db/row.hpp"

namespace larkspin::mpd::songs {
namespace {

// The album artist comes from the album row; the track's own credits are
// gathered in credit order.
#define LARKSPIN_MPD_SONG_SELECT                                                                        \
    "SELECT q.id AS queue_id, q.position AS position, t.file_path AS file_path, t.title AS title,\n"   \
    "       t.duration_ms AS duration_ms,\n"                                                             \
    "       (SELECT GROUP_CONCAT(name, ', ') FROM (\n"                                                   \
    "            SELECT ar.name AS name FROM track_artist ta\n"                                          \
    "              JOIN artist ar ON ar.id = ta.artist_id\n"                                             \
    "             WHERE ta.track_id = t.id ORDER BY ta.position)) AS artist_name,\n"                     \
    "       al.title AS album_title, aa.name AS album_artist_name, t.track_number AS track_number,\n"   \
    "       t.disc_number AS disc_number, t.year AS year, t.file_modified AS file_modified\n"           \
    "  FROM queue_item q\n"                                                                             \
    "  JOIN track t ON t.id = q.track_id\n"                                                             \
    "  LEFT JOIN album al ON al.id = t.album_id\n"                                                      \
    "  LEFT JOIN artist aa ON aa.id = al.artist_id"

constexpr std::string_view kSongsAll = LARKSPIN_MPD_SONG_SELECT " ORDER BY q.position";
constexpr std::string_view kSongsInRange =
    LARKSPIN_MPD_SONG_SELECT " WHERE q.position >= ? AND q.position < ? ORDER BY q.position";
constexpr std::string_view kSongsById = LARKSPIN_MPD_SONG_SELECT " WHERE q.id = ?";
constexpr std::string_view kSongsAtPosition = LARKSPIN_MPD_SONG_SELECT " WHERE q.position = ?";

#undef LARKSPIN_MPD_SONG_SELECT

template <class... Values>
tl::expected<std::vector<MpdSong>, AppError> read_songs(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<MpdSong>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<MpdSong>(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

tl::expected<std::optional<MpdSong>, AppError> first_song(tl::expected<std::vector<MpdSong>, AppError> rows) {
    if (!rows) return tl::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::optional<MpdSong>{};
    return std::optional<MpdSong>(std::move(rows->front()));
}

}  // namespace

tl::expected<std::vector<MpdSong>, AppError> all(db::Pool& pool) { return read_songs(pool, kSongsAll); }

tl::expected<std::vector<MpdSong>, AppError> in_range(db::Pool& pool, std::int64_t first, std::int64_t end) {
    return read_songs(pool, kSongsInRange, first, end);
}

tl::expected<std::optional<MpdSong>, AppError> by_id(db::Pool& pool, std::int64_t queue_id) {
    return first_song(read_songs(pool, kSongsById, queue_id));
}

tl::expected<std::optional<MpdSong>, AppError> at_position(db::Pool& pool, std::int64_t position) {
    return first_song(read_songs(pool, kSongsAtPosition, position));
}

}  // namespace larkspin::mpd::songs
