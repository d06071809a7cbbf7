/*
 * Sends the queue's pending changes in order and settles each by its outcome. Both ways into a
 * pass find a target (client and leased pool), and run_batch then reads the batch and either
 * settles a change, records an attempt and stops, or marks it failed and goes on. The queue table
 * carries the state between passes. The batch is read only once the pass has its turn of the lock,
 * so it sees what the pass before it settled.
 */
#include "app/remote/changes/drain.hpp"

#include <variant>

#include "app/preferences/offline.hpp"
#include "app/remote/changes/adopt.hpp"
#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/changes/send_change.hpp"
#include "app/remote/remote_client.hpp"
#include "app/state/app_state.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/async_mutex.hpp"

namespace larkspin::remote::drain {

namespace {

using mutation::PendingChange;

constexpr std::string_view kDrainLogTarget = "larkspin::remote::drain";

tl::expected<std::vector<PendingChange>, AppError> read_batch(db::Pool& pool) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return mutation::load_pending(**conn, kBatchLimit);
}

// The answer's local writes and the row's removal, in one write transaction.
tl::expected<void, AppError> settle_accepted(db::Pool& pool, const PendingChange& pending,
                                             const SendOutcome& outcome) {
    auto tx = state::profile_setting_write_lock(pool);
    if (!tx) return tl::unexpected(tx.error());
    // Starts out as success, so an outcome that is neither a created id nor a track goes straight
    // to the removal.
    tl::expected<void, AppError> applied;
    if (const auto* created = std::get_if<Created>(&outcome)) {
        if (const auto* playlist = std::get_if<mutation::CreatePlaylist>(&pending.change))
            applied = mutation::adopt_playlist_id(**tx, playlist->local_id, created->id);
        else if (const auto* share = std::get_if<mutation::CreateShare>(&pending.change))
            applied = mutation::adopt_share_id(**tx, share->local_id, created->id, created->url);
    } else if (const auto* song = std::get_if<SongItem>(&outcome)) {
        applied = projection::store_track_edit(**tx, *song);
    }
    if (!applied) return applied;
    // Removal and adoption share one commit: a failure in either returns before it, so the row
    // cannot vanish while the server's id is lost.
    if (auto removed = mutation::remove(**tx, pending.id); !removed) return removed;
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    return {};
}

template <class Record>
tl::expected<void, AppError> on_connection(db::Pool& pool, Record&& record) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return record(**conn);
}

// The batch as the queue holds it now: an adoption may have retargeted the
// rows after it.
tl::expected<void, AppError> reread_after_adoption(db::Pool& pool, std::vector<PendingChange>& batch,
                                                   std::size_t next) {
    auto fresh = read_batch(pool);
    if (!fresh) return tl::unexpected(fresh.error());
    // Rows are matched by id, since the fresh read lacks the settled ones and may hold newer ones.
    // Say rows 5, 6 and 7 were read, 5 creates a playlist and 6 edits it: once 5 is adopted, the
    // stored row 6 names the server's id, while the copy in the batch would still send the
    // placeholder.
    for (std::size_t i = next; i < batch.size(); ++i) {
        for (auto& row : *fresh) {
            if (row.id == batch[i].id) batch[i].change = std::move(row.change);
        }
    }
    return {};
}

tl::expected<void, AppError> run_batch(db::Pool& pool, const RemoteClient& client) {
    auto batch = read_batch(pool);
    if (!batch) return tl::unexpected(batch.error());
    for (std::size_t i = 0; i < batch->size(); ++i) {
        // The reread replaces changes only in later elements and never resizes the batch, so this
        // reference stays valid through the iteration.
        const PendingChange& pending = (*batch)[i];
        auto sent = send_change(client, pending);
        if (sent) {
            if (auto settled = settle_accepted(pool, pending, *sent); !settled) return settled;
            if (std::holds_alternative<Created>(*sent)) {
                if (auto reread = reread_after_adoption(pool, *batch, i + 1); !reread) return reread;
            }
            continue;
        }
        const std::string failure = sent.error().text();
        // The pass then returns the result of the bookkeeping, not of the request: once the
        // attempt is on the row, it ends without an error.
        if (sent.error().kind != RemoteErrorKind::Permanent) {
            // Later changes wait behind this one so that the queue keeps its order.
            return on_connection(pool, [&](db::SqliteConnection& conn) {
                return mutation::record_attempt(conn, pending.id, failure);
            });
        }
        log::warn(kDrainLogTarget, "a queued change was refused and will not be retried",
                  {{"operation", pending.operation_id},
                   {"kind", std::string(mutation::kind_name(pending.change))},
                   {"failure", failure}});
        // The mark takes the row out of the pending reads, so it does not block the changes behind
        // it. With rows 1, 2 and 3, a permanent refusal of 2 still lets 3 go out, while any other
        // failure of 2 leaves 3 unsent.
        if (auto marked = on_connection(pool, [&](db::SqliteConnection& conn) {
                return mutation::mark_failed(conn, pending.id, failure);
            });
            !marked)
            return marked;
    }
    return {};
}

// What a pass works on, found before it takes the lock.
struct PassTarget {
    RemoteClient client;
    LeasedPool repo;
};

// None when there is nothing to do: offline, or no sign-in to a server.
tl::expected<std::optional<PassTarget>, AppError> pass_target(const RemoteAccess& access) {
    if (offline::is_offline()) return std::nullopt;
    if (!access.state) return tl::unexpected(AppError::other("companion-server client not set up"));
    auto profile_id = access.state->active_profile_id();
    if (!profile_id) return tl::unexpected(profile_id.error());
    auto client = RemoteClient::load(access, *profile_id);
    if (!client) return tl::unexpected(client.error());
    if (!*client) return std::nullopt;
    auto repo = access.state->profile_pool_for(*profile_id);
    if (!repo) return tl::unexpected(repo.error());
    // The target owns the client and the pool's lease, so it has to stay in scope until run_batch,
    // which takes both by reference, returns.
    return PassTarget{std::move(**client), std::move(repo->first)};
}

}  // namespace

// Already runs inside a turn of the lock, so it calls run_batch directly instead of push_pending,
// which would ask for the lock again.
void drain_task(const RemoteAccess& access) {
    auto done = [&]() -> tl::expected<void, AppError> {
        auto target = pass_target(access);
        if (!target) return tl::unexpected(target.error());
        if (!*target) return {};
        return run_batch(*(*target)->repo, (*target)->client);
    }();
    if (!done)
        log::debug(kDrainLogTarget, "could not push the queue after a local change",
                   {{"error", done.error().to_string()}});
}

runtime::AsyncMutex& drain_lock() {
    static runtime::AsyncMutex lock;
    return lock;
}

tl::expected<void, AppError> push_pending(const RemoteAccess& access) {
    auto target = pass_target(access);
    if (!target) return tl::unexpected(target.error());
    if (!*target) return {};
    // Taken after the target is known, so a pass with nothing to do returns without waiting.
    auto turn = drain_lock().hold();
    return run_batch(*(*target)->repo, (*target)->client);
}

void spawn_drain(const framework::AppHandle& app) {
    // Without a runtime no pass is queued and the change waits in the table for a later one. The
    // job below captures its access by value because it can outlive this call.
    if (!app.runtime) return;
    // The job runs in its own turn of the lock, so waiting passes hold no thread.
    drain_lock().run(app.runtime, [access = access_of(app)] { drain_task(access); });
}

}  // namespace larkspin::remote::drain
