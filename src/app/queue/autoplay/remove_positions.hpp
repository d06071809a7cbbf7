#pragma once
// Removes the queue rows at positions first .. end - 1 in one write transaction:
// the rows after them close the gap, the cursor stays on its entry (or, when its
// entry went, on the entry that now follows the gap), and the stored pre-shuffle
// order is dropped. Positions are clamped into the queue; an empty range changes
// nothing. Blocking.
#include <cstdint>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::autoplay {

// The number of rows deleted.
tl::expected<std::int64_t, DatabaseError> remove_positions(db::Pool& pool, std::int64_t first, std::int64_t end);

}  // namespace larkspin::autoplay
