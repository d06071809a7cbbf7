#include "app/queue/edit/move_item.hpp"

#include <algorithm>

#include "app/queue/edit/cursor_row.hpp"
#include "app/queue/store.hpp"
#include "core/base/clock.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::queue_edit {
namespace {

using queue::edit::drop_preshuffle;
using queue::edit::kParkingOffset;
using queue::edit::read_cursor;
using queue::edit::store_cursor;
using queue::count_items;

constexpr std::string_view kMoveSetPosition = "UPDATE queue_item SET position = ? WHERE position = ?";
constexpr std::string_view kMoveDownLift =
    "UPDATE queue_item SET position = position + ? WHERE position > ? AND position <= ?";
constexpr std::string_view kMoveDownReturn =
    "UPDATE queue_item SET position = position - ? - 1 WHERE position > ? AND position <= ?";
constexpr std::string_view kMoveUpLift =
    "UPDATE queue_item SET position = position + ? WHERE position >= ? AND position < ?";
constexpr std::string_view kMoveUpReturn =
    "UPDATE queue_item SET position = position - ? + 1 WHERE position >= ? AND position < ?";

template <class... Values>
tl::expected<std::int64_t, AppError> run_counting(db::SqliteConnection& tx, std::string_view sql,
                                                  const Values&... values) {
    auto stmt = tx.bound(sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto done = (*stmt)->run();
    if (!done) return tl::unexpected(AppError(done.error()));
    return tx.changes();
}

// Closes the gap left at `from` and opens one at `to`, through the parking offset.
tl::expected<void, AppError> shift_between(db::SqliteConnection& tx, std::int64_t from, std::int64_t to) {
    const bool down = from < to;
    auto lifted = down ? run_counting(tx, kMoveDownLift, kParkingOffset, from, to)
                       : run_counting(tx, kMoveUpLift, kParkingOffset, to, from);
    if (!lifted) return tl::unexpected(lifted.error());
    auto back = down ? run_counting(tx, kMoveDownReturn, kParkingOffset, from + kParkingOffset, to + kParkingOffset)
                     : run_counting(tx, kMoveUpReturn, kParkingOffset, to + kParkingOffset, from + kParkingOffset);
    if (!back) return tl::unexpected(back.error());
    return {};
}

// Where the cursor goes when the entry at `from` moves to `to`; none when it stays.
std::optional<std::int64_t> moved_cursor(std::int64_t cur, std::int64_t from, std::int64_t to) {
    if (cur == from) return to;
    if (from < cur && cur <= to) return cur - 1;
    if (to <= cur && cur < from) return cur + 1;
    return std::nullopt;
}

}  // namespace

tl::expected<void, AppError> move_item(db::Pool& pool, std::int64_t from, std::int64_t to) {
    auto count = count_items(pool);
    if (!count) return tl::unexpected(count.error());
    if (*count < 1) return {};
    const std::int64_t f = std::clamp<std::int64_t>(from, 0, *count - 1);
    const std::int64_t t = std::clamp<std::int64_t>(to, 0, *count - 1);
    if (f == t) return {};

    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    // The moved row waits above every real position, beside the lifted block but
    // never on it (the block takes the places after or before this one).
    const std::int64_t parking_place = kParkingOffset + f;
    auto parked = run_counting(**tx, kMoveSetPosition, parking_place, f);
    if (!parked) return tl::unexpected(parked.error());
    // The count was read before the transaction: if the queue changed meanwhile,
    // moving the block would leave a hole, so give up while nothing is stored.
    if (*parked != 1) return tl::unexpected(AppError::other("the queue changed during the move; nothing was moved"));
    if (auto shifted = shift_between(**tx, f, t); !shifted) return shifted;
    auto landed = run_counting(**tx, kMoveSetPosition, t, parking_place);
    if (!landed) return tl::unexpected(landed.error());

    auto cursor = read_cursor(**tx);
    if (!cursor) return tl::unexpected(cursor.error());
    if (const auto next = moved_cursor(cursor->value_or(0), f, t)) {
        if (auto written = store_cursor(**tx, *next, clock::now_ms()); !written) return written;
    }
    if (auto dropped = drop_preshuffle(**tx); !dropped) return dropped;
    auto committed = tx->commit();
    if (!committed) return tl::unexpected(AppError(committed.error()));
    return {};
}

}  // namespace larkspin::queue_edit
