/*
 * Finds queue entries whose network source is gone from the registry and deletes them under the
 * engine's action lock. The work runs in two phases: the positions are collected in one read, then
 * removed one at a time. Anything missing on the way, be it the application state, the profile's
 * pool or a loaded registry, ends the run without touching the queue. The interface is told only
 * after a removal has really happened.
 */
#include "app/audio/next_track/network_queue_prune.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/netlib/registry.hpp"
#include "app/player/announce.hpp"
#include "app/queue/remove/remove_range.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::output {
namespace {

constexpr std::string_view kPruneLogTarget = "larkspin_lib::audio::next_track";

// Every network-library entry of the queue, last position first.
constexpr std::string_view kNetworkEntries =
    "SELECT q.position, t.file_path FROM queue_item q JOIN track t ON t.id = q.track_id\n"
    " WHERE t.file_path LIKE 'lsnet://%' ORDER BY q.position DESC";

// The positions, last first, of entries whose source is not among `registered`.
tl::expected<std::vector<std::int64_t>, AppError> orphaned_positions(
    db::Pool& pool, const std::unordered_set<std::string>& registered) {
    // The list is completed before the first removal, so no row is being stepped through while the
    // queue table changes.
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
            auto stmt = conn.bound(kNetworkEntries);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::int64_t> out;
            for (;;) {
                auto row = (*stmt)->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row) return out;
                const auto location = (*stmt)->column_text_view(1);
                // A location that does not parse names no source that could be looked up, so its
                // entry stays in the queue.
                const auto parsed = location ? netlib_uri::parse(*location) : std::nullopt;
                if (parsed && !registered.contains(std::string(parsed->source_id)))
                    out.push_back((*stmt)->column_int64(0));
            }
        });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

// Removes them one by one from the end, so the positions still to go stay valid.
tl::expected<bool, AppError> drop_orphans(db::Pool& pool) {
    const auto registered = netlib::sources::registered_ids_for(db::database_path(pool));
    // No set at all differs from an empty set: the first leaves the queue alone, the second makes
    // every parsable network entry an orphan.
    if (!registered) return false;
    auto positions = orphaned_positions(pool, *registered);
    if (!positions) return tl::unexpected(std::move(positions.error()));
    // With orphans at 2, 4 and 7 the order is 7, 4, 2; starting with 2 would move the entry at 4
    // to 3 and the next call would hit its neighbour. The range excludes its end, so each call
    // takes one entry.
    for (const std::int64_t position : *positions)
        if (auto removed = queue_remove::remove_range(pool, position, position + 1); !removed)
            return tl::unexpected(std::move(removed.error()));
    return !positions->empty();
}

}  // namespace

void prune_network_queue(const framework::AppHandle& app) {
    const auto app_state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!app_state) return;
    auto leased = app_state->profile_pool();
    if (!leased) return;
    // Queue edits go under the action lock; without an engine nothing else edits.
    const auto engine = app.state->try_get<audio::AudioEngine>();
    // Declared outside the condition so that the lock lasts to the end of the function. It has to
    // cover both the listing and the removals, because an edit in between would shift the
    // positions found.
    std::unique_lock<std::mutex> action;
    if (engine) action = engine->action_lock();
    auto dropped = drop_orphans(**leased);
    if (!dropped) {
        log::warn(kPruneLogTarget, "network queue prune failed", {{"err", dropped.error().to_string()}});
        return;
    }
    if (*dropped) player::emit_queue_changed(app);
}

}  // namespace larkspin::output
