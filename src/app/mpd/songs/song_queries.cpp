#include "app/mpd/songs/song_queries.hpp"

#include <functional>
#include <string>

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

// Lists of songs take the credits in a second statement over the same entries,
// in queue order as well, walked beside the songs: one ordered scan instead of a
// sorted sub-select per row. The artists' column is left empty for the credits to fill.
#define LARKSPIN_MPD_SONG_LIST_SELECT                                                                   \
    "SELECT q.id AS queue_id, q.position AS position, t.file_path AS file_path, t.title AS title,\n"   \
    "       t.duration_ms AS duration_ms, NULL AS artist_name,\n"                                        \
    "       al.title AS album_title, aa.name AS album_artist_name, t.track_number AS track_number,\n"   \
    "       t.disc_number AS disc_number, t.year AS year, t.file_modified AS file_modified\n"           \
    "  FROM queue_item q\n"                                                                             \
    "  JOIN track t ON t.id = q.track_id\n"                                                             \
    "  LEFT JOIN album al ON al.id = t.album_id\n"                                                      \
    "  LEFT JOIN artist aa ON aa.id = al.artist_id"
#define LARKSPIN_MPD_CREDITS_SELECT                                                                     \
    "SELECT q.position AS position, ar.name AS name FROM queue_item q\n"                               \
    "  JOIN track_artist ta ON ta.track_id = q.track_id\n"                                             \
    "  JOIN artist ar ON ar.id = ta.artist_id"

constexpr std::string_view kSongsAll = LARKSPIN_MPD_SONG_LIST_SELECT " ORDER BY q.position";
constexpr std::string_view kCreditsAll = LARKSPIN_MPD_CREDITS_SELECT " ORDER BY q.position, ta.position";
constexpr std::string_view kSongsInRange =
    LARKSPIN_MPD_SONG_LIST_SELECT " WHERE q.position >= ? AND q.position < ? ORDER BY q.position";
constexpr std::string_view kCreditsInRange =
    LARKSPIN_MPD_CREDITS_SELECT " WHERE q.position >= ? AND q.position < ? ORDER BY q.position, ta.position";

#undef LARKSPIN_MPD_SONG_LIST_SELECT
#undef LARKSPIN_MPD_CREDITS_SELECT
constexpr std::string_view kSongsById = LARKSPIN_MPD_SONG_SELECT " WHERE q.id = ?";
constexpr std::string_view kSongsAtPosition = LARKSPIN_MPD_SONG_SELECT " WHERE q.position = ?";

#undef LARKSPIN_MPD_SONG_SELECT

// One credit of a list: the queue position it belongs to and the artist's name.
struct QueueCreditRow {
    std::int64_t position = 0;
    std::optional<std::string> name;
};
constexpr auto describe(wire::Tag<QueueCreditRow>) {
    using T = QueueCreditRow;
    return wire::record<T>("QueueCreditRow", wire::field("position", &T::position), wire::field("name", &T::name));
}

// The credit rows of a list select (queue position, artist name), in queue and
// credit order, read beside its song rows, whose positions rise in the same order.
class QueueCredits {
public:
    explicit QueueCredits(db::SqliteStatement& stmt) : stmt_(stmt) {}

    // Sets `artists` to the names credited at `position`, joined with ", ", or to
    // none when it has none. Positions must come in rising order.
    tl::expected<void, DatabaseError> names_at(std::int64_t position, std::optional<std::string>& artists) {
        artists.reset();
        for (;;) {
            if (!loaded_ && !ended_) {
                if (auto read = load(); !read) return read;
            }
            if (ended_ || position_ > position) return {};
            loaded_ = false;
            if (position_ < position || !name_) continue;
            if (!artists) {
                artists = std::move(*name_);
            } else {
                *artists += ", ";
                *artists += *name_;
            }
        }
    }

private:
    tl::expected<void, DatabaseError> load() {
        auto more = stmt_.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) {
            ended_ = true;
            return {};
        }
        auto credit = db::read_row<QueueCreditRow>(stmt_);
        if (!credit) {
            stmt_.reset();
            return tl::unexpected(std::move(credit.error()));
        }
        position_ = credit->position;
        name_ = std::move(credit->name);
        loaded_ = true;
        return {};
    }

    db::SqliteStatement& stmt_;
    bool loaded_ = false;  // the current row is read and not yet taken
    bool ended_ = false;
    std::int64_t position_ = 0;
    std::optional<std::string> name_;
};

// The entries of a list select handed to `each` in its order as their rows are
// stepped, credits read first, all in one transaction so both see the same queue.
template <class... Values>
tl::expected<void, AppError> step_song_list(db::Pool& pool, std::string_view songs_sql, std::string_view credits_sql,
                                            const std::function<void(const MpdQueueSongRow&)>& each, const Values&... values) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto tx = db::Transaction::begin(std::move(*conn));
    if (!tx) return tl::unexpected(AppError(tx.error()));
    auto credits_stmt = (*tx)->bound(credits_sql, values...);
    if (!credits_stmt) return tl::unexpected(AppError(credits_stmt.error()));
    QueueCredits credits(**credits_stmt);
    auto stmt = (*tx)->bound(songs_sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    // A failed credit read ends the list: the rows after it are stepped past unused.
    tl::expected<void, DatabaseError> named;
    auto read = db::each_row<MpdQueueSongRow>(**stmt, [&](MpdQueueSongRow&& song) {
        if (!named) return;
        named = credits.names_at(song.position, song.artist_name);
        if (named) each(song);
    });
    if (!named) return tl::unexpected(AppError(std::move(named.error())));
    if (!read) return tl::unexpected(AppError(std::move(read.error())));
    return {};
}

// The single-song select's rows, by column name.
tl::expected<std::vector<MpdQueueSongRow>, DatabaseError> read_song_rows(db::SqliteStatement& stmt) {
    return db::read_rows<MpdQueueSongRow>(stmt);
}

template <class... Values>
tl::expected<std::vector<MpdQueueSongRow>, AppError> read_songs(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<MpdQueueSongRow>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return read_song_rows(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

tl::expected<std::optional<MpdQueueSongRow>, AppError> first_song(tl::expected<std::vector<MpdQueueSongRow>, AppError> rows) {
    if (!rows) return tl::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::optional<MpdQueueSongRow>{};
    return std::optional<MpdQueueSongRow>(std::move(rows->front()));
}

}  // namespace

tl::expected<void, AppError> each_in_queue(db::Pool& pool, const std::function<void(const MpdQueueSongRow&)>& each) {
    return step_song_list(pool, kSongsAll, kCreditsAll, each);
}

tl::expected<std::vector<MpdQueueSongRow>, AppError> in_range(db::Pool& pool, std::int64_t first, std::int64_t end) {
    std::vector<MpdQueueSongRow> songs;
    auto read = step_song_list(
        pool, kSongsInRange, kCreditsInRange, [&songs](const MpdQueueSongRow& song) { songs.push_back(song); }, first, end);
    if (!read) return tl::unexpected(std::move(read.error()));
    return songs;
}

tl::expected<std::optional<MpdQueueSongRow>, AppError> by_id(db::Pool& pool, std::int64_t queue_id) {
    return first_song(read_songs(pool, kSongsById, queue_id));
}

tl::expected<std::optional<MpdQueueSongRow>, AppError> at_position(db::Pool& pool, std::int64_t position) {
    return first_song(read_songs(pool, kSongsAtPosition, position));
}

}  // namespace larkspin::mpd::songs
