#pragma once
// Moving one queue entry to another place, in a transaction of its own on the
// profile pool. Blocking; callers hold the engine's action lock (next_track::locked) so
// that no other edit runs between the count and the move.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::queue_edit {

// Moves the entry at `from` to `to`, shifting the entries between by one place.
// Both positions are clamped into the queue; an empty queue or equal clamped
// positions change nothing. The cursor follows its entry; the pre-shuffle order is
// dropped. On failure nothing is stored.
tl::expected<void, AppError> move_item(db::Pool& pool, std::int64_t from, std::int64_t to);

}  // namespace larkspin::queue_edit
