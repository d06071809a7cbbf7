#include "app/queue/shuffle/queue_rows.hpp"

#include <algorithm>
#include <string_view>

#include "app/queue/store.hpp"
#include "core/db/row.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::queue::shuffle {

// The rows are read by column name, so a value of another type (a text id, a
// "queued by hand" flag other than 0 or 1) fails the read instead of turning
// into a number the order would then be built on.
constexpr auto describe(wire::Tag<TrackRow>) {
    using T = TrackRow;
    // The restore rows have no "queued by hand" column: they read it as false.
    return wire::record<T>("TrackRow", wire::field("id", &T::id), wire::field("track_id", &T::track_id),
                           wire::field("queued_by_hand", &T::queued_by_hand).default_init());
}

constexpr auto describe(wire::Tag<ShuffleRow>) {
    using T = ShuffleRow;
    return wire::record<T>("ShuffleRow", wire::field("id", &T::id), wire::field("track_id", &T::track_id),
                           wire::field("queued_by_hand", &T::queued_by_hand), wire::field("position", &T::position),
                           wire::field("album_id", &T::album_id), wire::field("disc_number", &T::disc_number),
                           wire::field("track_number", &T::track_number));
}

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

// Every row of `sql`, read by column name into T.
template <class T>
tl::expected<std::vector<T>, AppError> read_queue_rows(db::Pool& pool, std::string_view sql) {
    auto rows = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<T>, DatabaseError> {
        auto stmt = conn.cached(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<T>(**stmt);
    });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

}  // namespace

tl::expected<std::vector<TrackRow>, AppError> read_track_rows(db::Pool& pool) {
    return read_queue_rows<TrackRow>(pool, kShuffleTrackRowsSql);
}

tl::expected<std::vector<ShuffleRow>, AppError> read_album_rows(db::Pool& pool) {
    return read_queue_rows<ShuffleRow>(pool, kShuffleAlbumRowsSql);
}

tl::expected<std::vector<TrackRow>, AppError> read_restore_rows(db::Pool& pool) {
    return read_queue_rows<TrackRow>(pool, kShuffleRestoreRowsSql);
}

tl::expected<std::size_t, AppError> read_cursor(db::Pool& pool, std::size_t count) {
    auto stored = read_int_setting(pool, kCurrentIndexKey);
    if (!stored) return tl::unexpected(stored.error());
    const std::int64_t last = static_cast<std::int64_t>(count) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(stored->value_or(0), 0, last));
}

}  // namespace larkspin::queue::shuffle
