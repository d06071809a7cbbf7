/*
 * Deletes a run of queue rows and renumbers the rows behind it, so that positions run from 0
 * without holes again. The removal counts, deletes, shifts, corrects the cursor and drops the
 * pre-shuffle order inside one write transaction, and a return on error leaves that transaction
 * uncommitted. The position look-up runs outside it, so its answer holds only while the caller
 * keeps other edits out.
 */
#include "app/queue/remove/remove_range.hpp"

#include <algorithm>

#include "app/queue/edit/cursor_row.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::queue_remove {
namespace {

using queue::edit::kParkingOffset;
namespace edit = queue::edit;

constexpr std::string_view kRemoveDelete = "DELETE FROM queue_item WHERE position >= ? AND position < ?";
// Positions are unique at every moment and an UPDATE visits rows in no promised order, so lowering
// them in place could meet a row not yet moved. They go above the real positions first.
constexpr std::string_view kRemovePark = "UPDATE queue_item SET position = position + ? WHERE position >= ?";
constexpr std::string_view kRemoveReturn = "UPDATE queue_item SET position = position - ? - ? WHERE position >= ?";
constexpr std::string_view kRemovePositionOf = "SELECT position FROM queue_item WHERE id = ?";

template <class... Values>
tl::expected<void, AppError> run_remove_statement(db::SqliteConnection& tx, std::string_view sql,
                                                  const Values&... values) {
    auto stmt = tx.bound(sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// The cursor after deleting first..end-1 (d rows) from a queue of `count`.
std::int64_t cursor_after_removal(std::int64_t cur, std::int64_t first, std::int64_t end, std::int64_t count,
                                  std::int64_t d) {
    // Removing 3..5 from 10 entries (first 3, end 6, d 3): a cursor at 2 stays, one at 4 goes to
    // 3, where the old entry 6 lands, and one at 8 goes to 5.
    const std::int64_t candidate = cur < first ? cur : cur < end ? first : cur - d;
    // When the tail went there is no entry after the gap: with 5 entries and 3..4 removed, a
    // cursor at 4 gives 3 and is cut to 2, the new last. The inner max keeps the upper bound at 0
    // for an emptied queue.
    return std::clamp<std::int64_t>(candidate, 0, std::max<std::int64_t>(count - d - 1, 0));
}

}  // namespace

tl::expected<std::uint64_t, AppError> remove_range(db::Pool& pool, std::int64_t first, std::int64_t end) {
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    auto count = edit::count_rows(**tx);
    if (!count) return tl::unexpected(count.error());
    const std::int64_t f = std::clamp<std::int64_t>(first, 0, *count);
    const std::int64_t t = std::clamp<std::int64_t>(end, 0, *count);
    if (t <= f) {
        if (auto undone = tx->rollback(); !undone) return tl::unexpected(AppError(undone.error()));
        return std::uint64_t{0};
    }

    if (auto deleted = run_remove_statement(**tx, kRemoveDelete, f, t); !deleted) return tl::unexpected(deleted.error());
    // Read before the next statement, because the parking UPDATE would replace this count with its
    // own.
    const std::int64_t d = (*tx)->changes();
    if (auto parked = run_remove_statement(**tx, kRemovePark, kParkingOffset, t); !parked)
        return tl::unexpected(parked.error());
    // Only parked rows reach the offset, so the rows before the gap are left alone. With f 2 and t
    // 5, the row from 5 waits at offset + 5 and returns to 2.
    if (auto back = run_remove_statement(**tx, kRemoveReturn, kParkingOffset, t - f, kParkingOffset); !back)
        return tl::unexpected(back.error());

    auto stored = edit::read_cursor(**tx);
    if (!stored) return tl::unexpected(stored.error());
    const std::int64_t cur = stored->value_or(0);
    const std::int64_t next = cursor_after_removal(cur, f, t, *count, d);
    if (next != cur) {
        if (auto written = edit::store_cursor(**tx, next, clock::now_ms()); !written)
            return tl::unexpected(written.error());
    }
    if (auto dropped = edit::drop_preshuffle(**tx); !dropped) return tl::unexpected(dropped.error());
    auto committed = tx->commit();
    if (!committed) return tl::unexpected(AppError(committed.error()));
    return static_cast<std::uint64_t>(d);
}

tl::expected<std::optional<std::int64_t>, AppError> position_of_item(db::Pool& pool, std::int64_t item_id) {
    auto found = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::int64_t>, DatabaseError> {
            auto stmt = conn.bound(kRemovePositionOf, item_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::int64_t>{};
            return std::optional<std::int64_t>((*stmt)->column_int64(0));
        });
    if (!found) return tl::unexpected(AppError(found.error()));
    return *found;
}

}  // namespace larkspin::queue_remove
