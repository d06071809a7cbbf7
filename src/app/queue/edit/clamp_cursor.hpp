#pragma once
// Bringing the stored cursor back into the queue after entries were added, on the
// caller's write transaction.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::queue::edit {

// The cursor clamped into 0..length-1 (missing or unreadable counts as 0); it is
// written back only when the stored text differs. A length below 1 is refused:
// an empty queue has no position to clamp to.
tl::expected<std::int64_t, AppError> clamp_current_index(db::SqliteConnection& tx, std::int64_t length);

}  // namespace larkspin::queue::edit
