/*
 * Adds tracks to the queue within one write transaction. An empty table is filled directly;
 * otherwise the cursor is clamped, an insert position is worked out from it, a gap is opened there
 * and the new rows go into the gap. The order matters, since each step relies on the result of the
 * one before. A failed step returns before the commit.
 */
#include "app/queue/edit/enqueue.hpp"

#include <optional>

#include "app/queue/edit/clamp_cursor.hpp"
#include "app/queue/edit/cursor_row.hpp"
#include "app/queue/edit/fill_empty.hpp"
#include "app/queue/edit/insert.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::queue::edit {
namespace {

constexpr std::string_view kEnqueueSourceType = "manual";
constexpr std::string_view kEnqueueFirstAutomatic =
    "SELECT MIN(position) FROM queue_item WHERE position > ? AND queued_by_hand = 0";
constexpr std::string_view kEnqueueLastPosition = "SELECT MAX(position) FROM queue_item";

// The single value of a one-row query; none for NULL.
tl::expected<std::optional<std::int64_t>, AppError> enqueue_scalar(db::SqliteConnection& tx, std::string_view sql,
                                                                   std::optional<std::int64_t> bound) {
    auto stmt = bound ? tx.bound(sql, *bound) : tx.bound(sql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    // MIN and MAX over no rows still yield one row, holding NULL. Without the type check that
    // would read as position 0.
    if (!*row || (*stmt)->column_type(0) == db::SqliteStatement::ColumnType::Null) return std::nullopt;
    return (*stmt)->column_int64(0);
}

// Where `added` new rows go; a gap is opened for them when rows follow.
tl::expected<std::int64_t, AppError> enqueue_place_rows(db::SqliteConnection& tx, std::int64_t current,
                                                        std::int64_t added, EnqueuePlace place) {
    std::optional<std::int64_t> at;
    if (place == EnqueuePlace::AfterCurrent) {
        at = current + 1;
    } else {
        // The first automatic row behind the cursor marks the end of the hand-queued block. With
        // the cursor at 2, hand-queued rows at 3 and 4 and an automatic one at 5, the new rows
        // start at 5.
        auto first = enqueue_scalar(tx, kEnqueueFirstAutomatic, current);
        if (!first) return tl::unexpected(first.error());
        at = *first;
        if (!at) {
            auto last = enqueue_scalar(tx, kEnqueueLastPosition, std::nullopt);
            if (!last) return tl::unexpected(last.error());
            // With nothing automatic behind the cursor, the rows go after the last one; the -1
            // makes an empty table give position 0.
            return last->value_or(-1) + 1;
        }
    }
    if (auto room = make_room(tx, *at, added); !room) return tl::unexpected(room.error());
    return *at;
}

}  // namespace

tl::expected<EnqueueOutcome, AppError> enqueue(db::Pool& pool, std::span<const std::int64_t> track_ids,
                                               EnqueuePlace place) {
    if (track_ids.empty()) return EnqueueOutcome{};
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    const std::int64_t now = clock::now_ms();
    auto count = count_rows(**tx);
    if (!count) return tl::unexpected(count.error());
    EnqueueOutcome outcome;
    if (*count == 0) {
        if (auto filled = fill_empty_queue(**tx, track_ids, kEnqueueSourceType, std::nullopt, now); !filled)
            return tl::unexpected(filled.error());
        outcome.filled_empty = true;
    } else {
        // A stale cursor must be corrected before it is used for placing: 9 in a queue of 4 would
        // put the rows at 10, while the clamped 3 gives 4.
        auto current = clamp_current_index(**tx, *count);
        if (!current) return tl::unexpected(current.error());
        auto at = enqueue_place_rows(**tx, *current, static_cast<std::int64_t>(track_ids.size()), place);
        if (!at) return tl::unexpected(at.error());
        // The final true marks the rows as hand-queued, which the search for the first automatic
        // row depends on in later calls.
        if (auto inserted = insert_items(**tx, *at, track_ids, kEnqueueSourceType, std::nullopt, now, true);
            !inserted)
            return tl::unexpected(inserted.error());
        if (auto dropped = drop_preshuffle(**tx); !dropped) return tl::unexpected(dropped.error());
    }
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    return outcome;
}

}  // namespace larkspin::queue::edit
