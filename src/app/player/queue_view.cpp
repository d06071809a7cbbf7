#include "app/player/queue_view.hpp"

#include <string_view>
#include <utility>

#include "app/queue/queue_track.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"

namespace larkspin::player {

namespace {

constexpr std::string_view kQueueViewListing =
    "SELECT t.id, t.file_path, t.duration_ms, t.title, t.primary_artist AS artist_id,\n"
    "       (SELECT GROUP_CONCAT(name, ', ') FROM (\n"
    "            SELECT ar2.name AS name FROM track_artist ta2\n"
    "              JOIN artist ar2 ON ar2.id = ta2.artist_id\n"
    "             WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,\n"
    "       (SELECT GROUP_CONCAT(id, ',') FROM (\n"
    "            SELECT ta2.artist_id AS id FROM track_artist ta2\n"
    "             WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,\n"
    "       al.title AS album_title, t.album_id, aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       t.bitrate, t.sample_rate, t.channels, t.bit_depth, t.codec, t.file_size\n"
    "  FROM queue_item q\n"
    "  JOIN track t ON t.id = q.track_id\n"
    "  LEFT JOIN album al ON al.id = t.album_id\n"
    "  LEFT JOIN artist ar ON ar.id = t.primary_artist\n"
    "  LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)\n"
    " ORDER BY q.position";

constexpr std::string_view kQueueViewSourceType = "SELECT source_type FROM queue_item WHERE position = 0 LIMIT 1";

tl::expected<std::vector<queue::QueueTrack>, AppError> queue_view_rows(db::Pool& pool) {
    auto rows = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<queue::QueueTrack>, DatabaseError> {
            auto stmt = conn.bound(kQueueViewListing);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<queue::QueueTrack>(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

tl::expected<std::optional<std::string>, AppError> queue_view_source(db::Pool& pool) {
    auto source = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kQueueViewSourceType);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            return (*stmt)->column_text(0);
        });
    if (!source) return tl::unexpected(AppError(source.error()));
    return std::move(*source);
}

}  // namespace

tl::expected<QueueSnapshot, AppError> queue_snapshot(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(active.error());
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased.pool;

    auto rows = queue_view_rows(pool);
    if (!rows) return tl::unexpected(rows.error());
    QueueSnapshot out;
    out.current_index = queue::current_index(pool);
    out.items.reserve(rows->size());
    for (auto& row : *rows) out.items.push_back(now_playing::artwork_paths(state.paths(), profile_id, std::move(row), true));
    auto source = queue_view_source(pool);
    if (!source) return tl::unexpected(source.error());
    out.source_type = std::move(*source);
    return out;
}

}  // namespace larkspin::player
