#pragma once
// The rows beside the queue that every edit touches on its own transaction: the
// stored cursor and the pre-shuffle order. Blocking; the caller owns the
// connection or transaction and commits it.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::queue::edit {

// Renumbering lifts rows by this much first, so no two rows ever share a position;
// it bounds the queue to fewer entries than this.
inline constexpr std::int64_t kParkingOffset = 10'000'000;

// The stored cursor as an integer; none when the row is missing or unreadable.
tl::expected<std::optional<std::int64_t>, AppError> read_cursor(db::SqliteConnection& conn);
// Updates the cursor row (a missing row writes nothing).
tl::expected<void, AppError> store_cursor(db::SqliteConnection& conn, std::int64_t position, std::int64_t now_ms);
// Forgets the order from before shuffle: it no longer describes the edited queue.
tl::expected<void, AppError> drop_preshuffle(db::SqliteConnection& conn);
// The number of queue rows seen by this connection.
tl::expected<std::int64_t, AppError> count_rows(db::SqliteConnection& conn);

}  // namespace larkspin::queue::edit
