/*
 * Builds the queue answer by taking the active profile's pool and running its reads one after
 * another: the entries, the cursor, then the source. Each row passes through artwork_paths on its
 * way into the snapshot. A failed profile lookup, listing or source read returns its error in
 * place of a partly filled answer.
 */
#include "app/player/queue_view.hpp"

#include <string_view>
#include <utility>

#include "app/queue/queue_track.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/db/row.hpp"

namespace larkspin::player {

namespace {

constexpr std::string_view kQueueViewSourceType = "SELECT source_type FROM queue_item WHERE position = 0 LIMIT 1";

tl::expected<std::optional<std::string>, AppError> queue_view_source(db::Pool& pool) {
    auto source = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kQueueViewSourceType);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            // No row at position 0, as with an empty queue, is a success without a source, not an
            // error.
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
    // The pool is reached through the lease held in `active`, which stays in scope until the last
    // read is done.
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased.pool;

    auto rows = queue::all_entries(pool);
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
