#pragma once
// Building blocks that add entries to the queue inside the caller's write
// transaction (opened with lock_waiters::begin_write, so the write lock is held):
// opening a gap and filling it. They neither commit nor roll back; a failure
// leaves the transaction for the caller to drop. The pre-shuffle order is the
// caller's to drop in the same transaction (drop_preshuffle).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::queue::edit {

// Writes one entry per track at start, start + 1, ... in the order given. `start`
// must lie in 0..length (made free by make_room, or the end); an unknown track id
// or an occupied position fails with the database's refusal.
tl::expected<void, AppError> insert_items(db::SqliteConnection& tx, std::int64_t start,
                                          std::span<const std::int64_t> track_ids, std::string_view source_type,
                                          std::optional<std::int64_t> source_id, std::int64_t added_at,
                                          bool queued_by_hand);

// Shifts the entries at and after `position` (0..length) up by `count` (>= 0),
// leaving position .. position + count - 1 free. A stored cursor at or after
// `position` moves with its entry.
tl::expected<void, AppError> make_room(db::SqliteConnection& tx, std::int64_t position, std::int64_t count);

}  // namespace larkspin::queue::edit
