#pragma once
// Removing a run of queue entries, and finding an entry's position. Blocking, on
// the profile pool; callers hold the engine's action lock.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::queue_remove {

// Deletes the entries at first .. end-1 (both clamped into 0..length) in one
// write transaction and closes the gap; the result is the number deleted. An empty
// range changes nothing and gives 0. The cursor stays on its entry, or moves to
// the entry after the gap when its own entry went; the pre-shuffle order is
// dropped. On failure nothing is stored.
tl::expected<std::uint64_t, AppError> remove_range(db::Pool& pool, std::int64_t first, std::int64_t end);

// The position of queue row `item_id`; none when there is no such row.
tl::expected<std::optional<std::int64_t>, AppError> position_of_item(db::Pool& pool, std::int64_t item_id);

}  // namespace larkspin::queue_remove
