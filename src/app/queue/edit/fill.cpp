/*
 * Replaces the queue with a new track list while carrying over, unless the request discards them,
 * the hand-queued rows that waited behind the old cursor. Those rows are read into memory before
 * the table is emptied, then written back between the start track and the rest of the list. The
 * cursor, album-order and pre-shuffle settings change on the same transaction as the rows, so they
 * are committed together.
 */
#include "app/queue/edit/fill.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/queue/edit/clamp_cursor.hpp"
#include "app/queue/edit/cursor_row.hpp"
#include "app/queue/edit/insert.hpp"
#include "app/queue/store.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/write_lock.hpp"
#include "core/repository/queue_mix_rows.hpp"

namespace larkspin::queue::edit {
namespace {

// A kept row, read by its column names.
using HandQueuedEntry = HandQueuedEntryRow;

constexpr std::string_view kFillKeptRows =
    "SELECT track_id, source_type, source_id, added_at FROM queue_item "
    "WHERE queued_by_hand = 1 AND position > ? ORDER BY position";
constexpr std::string_view kFillClearRows = "DELETE FROM queue_item";
constexpr std::string_view kFillInsertKept =
    "INSERT INTO queue_item (track_id, position, source_type, source_id, added_at, queued_by_hand) "
    "VALUES (?, ?, ?, ?, ?, 1)";

AppError fill_db_error(const DatabaseError& e) { return AppError(e); }

// The cursor is clamped first because a stale one past the end would match no rows and lose the
// hand-queued entries. Clamping refuses a length of 0, hence the early return for an empty table.
tl::expected<std::vector<HandQueuedEntry>, AppError> fill_read_kept(db::SqliteConnection& tx) {
    auto count = count_rows(tx);
    if (!count) return tl::unexpected(count.error());
    if (*count == 0) return std::vector<HandQueuedEntry>{};
    auto cursor = clamp_current_index(tx, *count);
    if (!cursor) return tl::unexpected(cursor.error());
    auto stmt = tx.bound(kFillKeptRows, *cursor);
    if (!stmt) return tl::unexpected(fill_db_error(stmt.error()));
    auto kept = db::read_rows<HandQueuedEntry>(**stmt);
    if (!kept) return tl::unexpected(fill_db_error(kept.error()));
    return std::move(*kept);
}

tl::expected<void, AppError> fill_in_transaction(db::SqliteConnection& tx, const FillRequest& request) {
    std::vector<HandQueuedEntry> kept;
    if (!request.discard_hand_queued) {
        auto read = fill_read_kept(tx);
        if (!read) return tl::unexpected(read.error());
        kept = std::move(*read);
    }
    const auto start = static_cast<std::size_t>(request.start_index);
    // Only the first kept copy of this track is dropped below; if it was queued by hand twice, the
    // second copy stays.
    const std::int64_t start_track = request.track_ids[start];
    // The start entry plays now; a hand-queued copy of it behind would repeat it.
    if (auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const HandQueuedEntry& e) { return e.track_id == start_track; });
        same != kept.end())
        kept.erase(same);

    if (auto cleared = tx.execute(kFillClearRows); !cleared) return tl::unexpected(fill_db_error(cleared.error()));
    const std::int64_t now = clock::now_ms();
    // The head includes the start track. For tracks A B C D with start 1 and kept X Y, the queue
    // becomes A B X Y C D at positions 0 to 5, with the cursor on B at 1.
    const auto head = request.track_ids.first(start + 1);
    if (auto done = insert_items(tx, 0, head, request.source_type, request.source_id, now, false); !done) return done;
    auto position = static_cast<std::int64_t>(start) + 1;
    for (const auto& entry : kept) {
        // Kept rows retain their source and the time they were added; only the position is new.
        auto done = tx.execute(kFillInsertKept, entry.track_id, position, entry.source_type, entry.source_id,
                               entry.added_at);
        if (!done) return tl::unexpected(fill_db_error(done.error()));
        ++position;
    }
    // When the start is the last track, the offset equals the list's length, which is valid and
    // gives an empty tail.
    const auto tail = request.track_ids.subspan(start + 1);
    if (!tail.empty()) {
        if (auto done = insert_items(tx, position, tail, request.source_type, request.source_id, now, false); !done)
            return done;
    }
    if (auto cursor = store_cursor(tx, start, now); !cursor) return cursor;
    if (auto ordered = save_album_ordered(tx, now, request.album_ordered); !ordered) return ordered;
    return drop_preshuffle(tx);
}

}  // namespace

tl::expected<void, AppError> fill(db::Pool& pool, const FillRequest& request) {
    if (request.track_ids.empty()) return tl::unexpected(AppError::other("cannot fill queue with empty track list"));
    // The bounds are checked before the transaction opens, because the code that runs inside it
    // indexes the list with the start position unchecked.
    if (request.start_index >= request.track_ids.size())
        return tl::unexpected(AppError::other("start_index " + std::to_string(request.start_index) +
                                                       " out of range (queue length " +
                                                       std::to_string(request.track_ids.size()) + ")"));
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(fill_db_error(tx.error()));
    if (auto done = fill_in_transaction(**tx, request); !done) return done;
    if (auto committed = tx->commit(); !committed) return tl::unexpected(fill_db_error(committed.error()));
    return {};
}

}  // namespace larkspin::queue::edit
