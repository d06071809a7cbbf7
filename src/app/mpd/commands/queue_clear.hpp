#pragma once
// Emptying the library queue in one write transaction. Blocking; the caller holds
// the engine's action lock.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mpd::commands {

// Deletes every queue row, sets the cursor to 0 and drops the pre-shuffle order;
// on failure the transaction is rolled back and nothing changes.
tl::expected<void, AppError> clear_queue(db::Pool& pool);

}  // namespace larkspin::mpd::commands
