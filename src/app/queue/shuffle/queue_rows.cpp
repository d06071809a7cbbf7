#include "app/queue/shuffle/queue_rows.hpp"

#include <algorithm>
#include <string_view>

#include "app/queue/store.hpp"

namespace larkspin::queue::shuffle {
namespace {

constexpr std::string_view kShuffleTrackRowsSql =
    "SELECT id, track_id, queued_by_hand FROM queue_item ORDER BY position";
constexpr std::string_view kShuffleAlbumRowsSql =
    "SELECT q.id, q.track_id, q.queued_by_hand,\n"
    "                q.position, t.album_id, t.disc_number, t.track_number\n"
    "           FROM queue_item q\n"
    "           LEFT JOIN track t ON t.id = q.track_id\n"
    "          ORDER BY q.position";
constexpr std::string_view kShuffleRestoreRowsSql = "SELECT id, track_id FROM queue_item ORDER BY position";

std::optional<std::int64_t> queue_rows_optional(const db::SqliteStatement& stmt, int column) {
    if (stmt.column_is_null(column)) return std::nullopt;
    return stmt.column_int64(column);
}

// Steps `sql` to its end, turning each row into a T with `read`.
template <class T, class Read>
tl::expected<std::vector<T>, AppError> read_queue_rows(db::Pool& pool, std::string_view sql, Read read) {
    auto rows = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<T>, DatabaseError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<T> out;
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) break;
            out.push_back(read(**stmt));
        }
        return out;
    });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

}  // namespace

tl::expected<std::vector<TrackRow>, AppError> read_track_rows(db::Pool& pool) {
    return read_queue_rows<TrackRow>(pool, kShuffleTrackRowsSql, [](const db::SqliteStatement& s) {
        return TrackRow{s.column_int64(0), s.column_int64(1), s.column_int64(2) == 1};
    });
}

tl::expected<std::vector<ShuffleRow>, AppError> read_album_rows(db::Pool& pool) {
    return read_queue_rows<ShuffleRow>(pool, kShuffleAlbumRowsSql, [](const db::SqliteStatement& s) {
        return ShuffleRow{s.column_int64(0),     s.column_int64(1),     s.column_int64(2) == 1, s.column_int64(3),
                          queue_rows_optional(s, 4), queue_rows_optional(s, 5), queue_rows_optional(s, 6)};
    });
}

tl::expected<std::vector<TrackRow>, AppError> read_restore_rows(db::Pool& pool) {
    return read_queue_rows<TrackRow>(pool, kShuffleRestoreRowsSql, [](const db::SqliteStatement& s) {
        return TrackRow{s.column_int64(0), s.column_int64(1), false};
    });
}

tl::expected<std::size_t, AppError> read_cursor(db::Pool& pool, std::size_t count) {
    auto stored = read_int_setting(pool, kCurrentIndexKey);
    if (!stored) return tl::unexpected(stored.error());
    const std::int64_t last = static_cast<std::int64_t>(count) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(stored->value_or(0), 0, last));
}

}  // namespace larkspin::queue::shuffle
