#include "app/queue/autoplay/append.hpp"

#include <string_view>

#include "core/db/write_lock.hpp"

namespace larkspin::autoplay {
namespace {

constexpr std::string_view kAppendLastPosition = "SELECT MAX(position) FROM queue_item";
constexpr std::string_view kAppendInsert =
    "INSERT INTO queue_item (track_id, position, source_type, source_id, added_at, queued_by_hand) "
    "VALUES (?, ?, 'radio', NULL, ?, 0)";
constexpr std::string_view kAppendDropPreshuffle = "DELETE FROM profile_setting WHERE key = 'queue.preshuffle'";

// The position after every existing row: read inside the write transaction so
// that a batch always follows the rows present when it is written.
tl::expected<std::int64_t, DatabaseError> first_free_position(db::SqliteConnection& conn) {
    auto stmt = conn.prepare(kAppendLastPosition);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row || stmt->column_is_null(0)) return 0;
    return stmt->column_int64(0) + 1;
}

}  // namespace

tl::expected<AutoplayBatch, DatabaseError> append_batch(db::Pool& pool, std::span<const std::int64_t> track_ids,
                                                        std::int64_t now_ms) {
    auto tx = lock_waiters::begin_write(pool);
    if (!tx) return tl::unexpected(tx.error());
    auto first = first_free_position(**tx);
    if (!first) return tl::unexpected(first.error());
    std::int64_t position = *first;
    for (const std::int64_t track_id : track_ids) {
        if (auto done = (*tx)->execute(kAppendInsert, track_id, position, now_ms); !done)
            return tl::unexpected(done.error());
        ++position;
    }
    if (auto done = (*tx)->execute(kAppendDropPreshuffle); !done) return tl::unexpected(done.error());
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return AutoplayBatch{*first, position - *first};
}

}  // namespace larkspin::autoplay
