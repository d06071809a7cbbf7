#include "app/mpd/songs/song_queries.hpp"

#include <functional>
#include <string>
#include <unordered_map>

#include "core/db/row.hpp"
#include "core/db/transaction.hpp"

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

// Lists of songs take the credits in a second statement over the same entries:
// one ordered scan instead of a sorted sub-select per row. Column 5 holds the
// track id in place of the joined artists.
#define LARKSPIN_MPD_SONG_LIST_SELECT                                                                   \
    "SELECT q.id AS queue_id, q.position AS position, t.file_path AS file_path, t.title AS title,\n"   \
    "       t.duration_ms AS duration_ms, t.id AS track_id,\n"                                          \
    "       al.title AS album_title, aa.name AS album_artist_name, t.track_number AS track_number,\n"   \
    "       t.disc_number AS disc_number, t.year AS year, t.file_modified AS file_modified\n"           \
    "  FROM queue_item q\n"                                                                             \
    "  JOIN track t ON t.id = q.track_id\n"                                                             \
    "  LEFT JOIN album al ON al.id = t.album_id\n"                                                      \
    "  LEFT JOIN artist aa ON aa.id = al.artist_id"
#define LARKSPIN_MPD_CREDITS_SELECT                                                                     \
    "SELECT ta.track_id, ar.name FROM track_artist ta\n"                                                \
    "  JOIN artist ar ON ar.id = ta.artist_id\n"                                                        \
    " WHERE ta.track_id IN (SELECT track_id FROM queue_item"

constexpr std::string_view kSongsAll = LARKSPIN_MPD_SONG_LIST_SELECT " ORDER BY q.position";
constexpr std::string_view kCreditsAll = LARKSPIN_MPD_CREDITS_SELECT ") ORDER BY ta.track_id, ta.position";
constexpr std::string_view kSongsInRange =
    LARKSPIN_MPD_SONG_LIST_SELECT " WHERE q.position >= ? AND q.position < ? ORDER BY q.position";
constexpr std::string_view kCreditsInRange =
    LARKSPIN_MPD_CREDITS_SELECT " WHERE position >= ? AND position < ?) ORDER BY ta.track_id, ta.position";

#undef LARKSPIN_MPD_SONG_LIST_SELECT
#undef LARKSPIN_MPD_CREDITS_SELECT
constexpr std::string_view kSongsById = LARKSPIN_MPD_SONG_SELECT " WHERE q.id = ?";
constexpr std::string_view kSongsAtPosition = LARKSPIN_MPD_SONG_SELECT " WHERE q.position = ?";

#undef LARKSPIN_MPD_SONG_SELECT

// The columns in the order the select lists them. A whole queue is thousands of
// rows: each is read by position, with the same type rules as the named readers.
tl::expected<void, DatabaseError> read_song_columns_after_artist(const db::SqliteStatement& stmt, MpdSong& song) {
    using db::detail::read_column;
    tl::expected<void, DatabaseError> read = read_column(stmt, 6, "album_title", song.album_title);
    if (read) read = read_column(stmt, 7, "album_artist_name", song.album_artist_name);
    if (read) read = read_column(stmt, 8, "track_number", song.track_number);
    if (read) read = read_column(stmt, 9, "disc_number", song.disc_number);
    if (read) read = read_column(stmt, 10, "year", song.year);
    if (read) read = read_column(stmt, 11, "file_modified", song.file_modified);
    return read;
}

tl::expected<void, DatabaseError> read_song_columns_before_artist(const db::SqliteStatement& stmt, MpdSong& song) {
    using db::detail::read_column;
    tl::expected<void, DatabaseError> read = read_column(stmt, 0, "queue_id", song.queue_id);
    if (read) read = read_column(stmt, 1, "position", song.position);
    if (read) read = read_column(stmt, 2, "file_path", song.file_path);
    if (read) read = read_column(stmt, 3, "title", song.title);
    if (read) read = read_column(stmt, 4, "duration_ms", song.duration_ms);
    return read;
}

// A row of the single-song select: the joined artists in column 5.
tl::expected<void, DatabaseError> read_song_columns(const db::SqliteStatement& stmt, MpdSong& song) {
    auto read = read_song_columns_before_artist(stmt, song);
    if (read) read = db::detail::read_column(stmt, 5, "artist_name", song.artist_name);
    if (read) read = read_song_columns_after_artist(stmt, song);
    return read;
}

// A row of a list select: the track id in column 5.
tl::expected<void, DatabaseError> read_song_columns(const db::SqliteStatement& stmt, MpdSong& song,
                                                   std::int64_t& track_id) {
    auto read = read_song_columns_before_artist(stmt, song);
    if (read) read = db::detail::read_column(stmt, 5, "track_id", track_id);
    if (read) read = read_song_columns_after_artist(stmt, song);
    return read;
}

// Every credited artist of each track, in credit order, joined with ", ".
tl::expected<std::unordered_map<std::int64_t, std::string>, DatabaseError> read_credits(db::SqliteStatement& stmt) {
    std::unordered_map<std::int64_t, std::string> joined;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return joined;
        std::int64_t track_id = 0;
        std::optional<std::string> name;
        auto read = db::detail::read_column(stmt, 0, "track_id", track_id);
        if (read) read = db::detail::read_column(stmt, 1, "name", name);
        if (!read) {
            stmt.reset();
            return tl::unexpected(read.error());
        }
        if (!name) continue;
        auto [entry, first] = joined.try_emplace(track_id, std::move(*name));
        if (!first) {
            entry->second += ", ";
            entry->second += *name;
        }
    }
}

// The entries of a list select handed to `each` in its order as their rows are
// stepped, credits read first, all in one transaction so both see the same queue.
template <class... Values>
tl::expected<void, AppError> step_song_list(db::Pool& pool, std::string_view songs_sql, std::string_view credits_sql,
                                            const std::function<void(const MpdSong&)>& each, const Values&... values) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto tx = db::Transaction::begin(std::move(*conn));
    if (!tx) return tl::unexpected(AppError(tx.error()));
    auto credits_stmt = (*tx)->bound(credits_sql, values...);
    if (!credits_stmt) return tl::unexpected(AppError(credits_stmt.error()));
    auto credits = read_credits(**credits_stmt);
    if (!credits) return tl::unexpected(AppError(credits.error()));
    auto stmt = (*tx)->bound(songs_sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    MpdSong song;  // one row at a time: its strings keep their room between rows
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(AppError(more.error()));
        if (!*more) return {};
        std::int64_t track_id = 0;
        if (auto read = read_song_columns(**stmt, song, track_id); !read) {
            (*stmt)->reset();
            return tl::unexpected(AppError(read.error()));
        }
        const auto found = credits->find(track_id);
        if (found != credits->end()) {
            song.artist_name = found->second;
        } else {
            song.artist_name.reset();
        }
        each(song);
    }
}

tl::expected<std::vector<MpdSong>, DatabaseError> read_song_rows(db::SqliteStatement& stmt) {
    std::vector<MpdSong> songs;
    for (;;) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return songs;
        auto& song = songs.emplace_back();
        if (auto read = read_song_columns(stmt, song); !read) {
            stmt.reset();
            return tl::unexpected(read.error());
        }
    }
}

template <class... Values>
tl::expected<std::vector<MpdSong>, AppError> read_songs(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<MpdSong>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return read_song_rows(**stmt);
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

tl::expected<void, AppError> each_in_queue(db::Pool& pool, const std::function<void(const MpdSong&)>& each) {
    return step_song_list(pool, kSongsAll, kCreditsAll, each);
}

tl::expected<std::vector<MpdSong>, AppError> in_range(db::Pool& pool, std::int64_t first, std::int64_t end) {
    std::vector<MpdSong> songs;
    auto read = step_song_list(
        pool, kSongsInRange, kCreditsInRange, [&songs](const MpdSong& song) { songs.push_back(song); }, first, end);
    if (!read) return tl::unexpected(std::move(read.error()));
    return songs;
}

tl::expected<std::optional<MpdSong>, AppError> by_id(db::Pool& pool, std::int64_t queue_id) {
    return first_song(read_songs(pool, kSongsById, queue_id));
}

tl::expected<std::optional<MpdSong>, AppError> at_position(db::Pool& pool, std::int64_t position) {
    return first_song(read_songs(pool, kSongsAtPosition, position));
}

}  // namespace larkspin::mpd::songs
