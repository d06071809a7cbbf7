// Writing a new queue order in one write transaction.

#include "app/queue/edit/cursor_row.hpp"
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/queue/shuffle/shuffle.hpp"
#include "core/base/clock.hpp"
#include "core/db/single_value.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::queue::shuffle {
namespace {

// Positions are unique at every moment, so every row is first moved out of the
// way by this much and then put at its final place.
constexpr std::string_view kApplyOrderIdsSql = "SELECT id FROM queue_item ORDER BY position";
constexpr std::string_view kApplyOrderParkSql = "UPDATE queue_item SET position = position + ?";
constexpr std::string_view kApplyOrderPlaceSql = "UPDATE queue_item SET position = ? WHERE id = ?";
// The wanted ids that exist, each once, then the existing ids the list left out,
// in their present order.
std::vector<std::int64_t> apply_order_final(std::span<const std::int64_t> wanted,
                                            const std::vector<std::int64_t>& existing) {
    // The result holds each existing id exactly once, whatever the wanted list contains. With
    // wanted 7, 3, 7, 9 and existing 3, 5, 7 it is 7, 3, 5: the second 7 is already taken, 9 is
    // not present, and 5 is added by the second pass.
    std::unordered_set<std::int64_t> present(existing.begin(), existing.end());
    std::unordered_set<std::int64_t> taken;
    taken.reserve(existing.size());
    std::vector<std::int64_t> order;
    order.reserve(existing.size());
    auto take = [&](std::int64_t id) {
        if (present.contains(id) && taken.insert(id).second) order.push_back(id);
    };
    for (std::int64_t id : wanted) take(id);
    for (std::int64_t id : existing) take(id);
    return order;
}

// `order` must name every row of the table: parking lifts all of them, and a row left out would
// keep its parked position.
tl::expected<void, DatabaseError> apply_order_place_rows(db::SqliteConnection& tx,
                                                         const std::vector<std::int64_t>& order) {
    if (auto parked = tx.execute(kApplyOrderParkSql, edit::kParkingOffset); !parked) return parked;
    auto place = tx.cached(kApplyOrderPlaceSql);
    if (!place) return tl::unexpected(place.error());
    for (std::size_t k = 0; k < order.size(); ++k) {
        (*place)->reset();
        // Place k is free when it is written, since the rows still waiting are above the offset
        // and the placed ones hold 0..k-1.
        if (auto bound = (*place)->bind_all(static_cast<std::int64_t>(k), order[k]); !bound) return bound;
        if (auto done = (*place)->run(); !done) return done;
    }
    return {};
}

}  // namespace

tl::expected<void, AppError> apply_order(db::Pool& pool, std::span<const std::int64_t> wanted,
                                         std::int64_t current_id) {
    // The write transaction opens before the ids are read, so no other writer can add or delete a
    // row between that read and the placing.
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));

    std::vector<std::int64_t> existing;
    {
        auto ids = (*tx)->cached(kApplyOrderIdsSql);
        if (!ids) return tl::unexpected(AppError(ids.error()));
        if (auto read = db::append_int64_column(**ids, existing); !read) return tl::unexpected(AppError(read.error()));
    }
    const std::vector<std::int64_t> order = apply_order_final(wanted, existing);
    if (auto placed = apply_order_place_rows(**tx, order); !placed) return tl::unexpected(AppError(placed.error()));

    // The cursor is a position, so it is looked up again in the new order: with 7, 3, 5 and
    // current id 3 it becomes 1. An id that is gone, or an empty queue, gives 0.
    const auto at = std::find(order.begin(), order.end(), current_id);
    const std::int64_t cursor = at == order.end() ? 0 : static_cast<std::int64_t>(at - order.begin());
    if (auto stored = edit::store_cursor(**tx, cursor, clock::now_ms()); !stored) return stored;

    // The new positions and the cursor become visible to other connections together here, so none
    // sees the new order with the old cursor.
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::queue::shuffle
