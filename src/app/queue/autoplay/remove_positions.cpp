/*
 * Deletes a range of queue rows and repairs what depended on their positions. One transaction
 * counts the rows, clamps the range, deletes, shifts the later rows down, moves the stored cursor
 * and drops the pre-shuffle setting. The commit comes last, so these steps take effect together.
 */
#include "app/queue/autoplay/remove_positions.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/queue/store.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::autoplay {
namespace {

constexpr std::string_view kRemoveCount = "SELECT COUNT(*) FROM queue_item";
constexpr std::string_view kRemoveDelete = "DELETE FROM queue_item WHERE position >= ? AND position < ?";
// Positions stay unique at every moment: the rows after the gap are parked far
// above the queue first, then moved down into it.
constexpr std::int64_t kRemoveParkOffset = 10'000'000;
constexpr std::string_view kRemovePark = "UPDATE queue_item SET position = position + ? WHERE position >= ?";
constexpr std::string_view kRemoveUnpark = "UPDATE queue_item SET position = position - ? WHERE position >= ?";
constexpr std::string_view kRemoveReadCursor = "SELECT value FROM profile_setting WHERE key = 'queue.current_index'";
constexpr std::string_view kRemoveWriteCursor =
    "UPDATE profile_setting SET value = ?, updated_at = ? WHERE key = 'queue.current_index'";
constexpr std::string_view kRemoveDropPreshuffle = "DELETE FROM profile_setting WHERE key = 'queue.preshuffle'";

// The first column of the first row as text (none for no row or NULL); the
// statement is finished before the writes that follow.
tl::expected<std::optional<std::string>, DatabaseError> removal_text(db::SqliteConnection& conn,
                                                                    std::string_view sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return stmt->column_text(0);
}

// The cursor after `removed` rows from `first` went out of a queue of `count`.
std::int64_t removal_cursor(std::int64_t cur, std::int64_t first, std::int64_t end, std::int64_t removed,
                            std::int64_t count) {
    // With positions 3 to 5 removed (first 3, end 6), a cursor at 8 becomes 5, one at 4 becomes 3
    // and one at 1 stays.
    std::int64_t moved = cur;
    if (cur >= end) moved = cur - removed;
    else if (cur >= first) moved = first;
    // When the tail goes, first lies one past the last remaining row, so the clamp pulls the
    // cursor back: removing 7 to 9 of 10 rows with the cursor at 8 gives 7, then 6. An emptied
    // queue gives 0.
    return std::clamp<std::int64_t>(moved, 0, std::max<std::int64_t>(count - removed - 1, 0));
}

}  // namespace

tl::expected<std::int64_t, DatabaseError> remove_positions(db::Pool& pool, std::int64_t first, std::int64_t end) {
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(tx.error());
    auto counted = removal_text(**tx, kRemoveCount);
    if (!counted) return tl::unexpected(counted.error());
    const std::int64_t count = queue::parse_int_setting(*counted).value_or(0);
    first = std::clamp<std::int64_t>(first, 0, count);
    // Clamping end from first upward turns a reversed range into an empty one.
    end = std::clamp<std::int64_t>(end, first, count);
    if (end == first) return 0;

    if (auto done = (*tx)->execute(kRemoveDelete, first, end); !done) return tl::unexpected(done.error());
    // Read before the updates below, since each of them replaces the change count.
    const std::int64_t removed = (*tx)->changes();
    if (auto done = (*tx)->execute(kRemovePark, kRemoveParkOffset, end); !done) return tl::unexpected(done.error());
    // One subtraction undoes the parking and closes the gap: with end 6 and 3 rows removed,
    // position 6 is parked at 10000006 and returns as 10000006 - 10000003 = 3. Ordinary positions
    // must stay below the offset for the condition to match parked rows alone.
    if (auto done = (*tx)->execute(kRemoveUnpark, kRemoveParkOffset + removed, kRemoveParkOffset); !done)
        return tl::unexpected(done.error());

    auto stored = removal_text(**tx, kRemoveReadCursor);
    if (!stored) return tl::unexpected(stored.error());
    const std::int64_t cur = queue::parse_int_setting(*stored).value_or(0);
    const std::int64_t moved = removal_cursor(cur, first, end, removed, count);
    // An unchanged cursor is not written, which leaves its updated_at alone.
    if (moved != cur) {
        if (auto done = (*tx)->execute(kRemoveWriteCursor, std::to_string(moved), clock::now_ms()); !done)
            return tl::unexpected(done.error());
    }
    if (auto done = (*tx)->execute(kRemoveDropPreshuffle); !done) return tl::unexpected(done.error());
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return removed;
}

}  // namespace larkspin::autoplay
