#include "app/queue/autoplay/append.hpp"

#include <optional>

#include "app/queue/edit/cursor_row.hpp"
#include "app/queue/edit/insert.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::autoplay {
namespace {

constexpr std::string_view kAppendLastPosition = "SELECT MAX(position) FROM queue_item";

DatabaseError as_database_error(const AppError& error) { return DatabaseError{error.to_string()}; }

// One past the highest position, 0 for an empty queue: the batch follows every
// row even where positions have gaps.
tl::expected<std::int64_t, DatabaseError> append_first_position(db::SqliteConnection& tx) {
    auto stmt = tx.bound(kAppendLastPosition);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row || (*stmt)->column_type(0) == db::SqliteStatement::ColumnType::Null) return 0;
    return (*stmt)->column_int64(0) + 1;
}

}  // namespace

tl::expected<AutoplayBatch, DatabaseError> append_batch(db::Pool& pool, std::span<const std::int64_t> track_ids,
                                                        std::int64_t now_ms) {
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(tx.error());
    // Read inside the write transaction, so a batch always follows the rows
    // present when it is written.
    auto first = append_first_position(**tx);
    if (!first) return tl::unexpected(first.error());
    if (auto done = queue::edit::insert_items(**tx, *first, track_ids, "radio", std::nullopt, now_ms, false); !done)
        return tl::unexpected(as_database_error(done.error()));
    if (auto done = queue::edit::drop_preshuffle(**tx); !done) return tl::unexpected(as_database_error(done.error()));
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return AutoplayBatch{*first, static_cast<std::int64_t>(track_ids.size())};
}

}  // namespace larkspin::autoplay
