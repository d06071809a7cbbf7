/*
 * Empties the queue inside one write transaction, so the rows, the cursor and the pre-shuffle
 * order change together or not at all.
 */
#include "app/mpd/commands/queue_clear.hpp"

#include "app/queue/edit/cursor_row.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::mpd::commands {
namespace {

constexpr std::string_view kClearQueueRows = "DELETE FROM queue_item";

}  // namespace

tl::expected<void, AppError> clear_queue(db::Pool& pool) {
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    if (auto deleted = (*tx)->execute(kClearQueueRows); !deleted) return tl::unexpected(AppError(deleted.error()));
    // Reset in the transaction that deletes the rows, so no committed state has a cursor left over
    // from the old queue.
    if (auto cursor = queue::edit::store_cursor(**tx, 0, clock::now_ms()); !cursor) return cursor;
    if (auto dropped = queue::edit::drop_preshuffle(**tx); !dropped) return dropped;
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    return {};
}

}  // namespace larkspin::mpd::commands
