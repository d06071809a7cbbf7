#pragma once
// Putting tracks into the queue by hand without replacing it: right after the
// current entry, or behind the entries already queued by hand after it. Blocking;
// callers hold the engine's action lock so the cursor cannot move meanwhile.
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::queue::edit {

enum class EnqueuePlace : std::uint8_t {
    AfterCurrent,     // plays next
    AfterHandQueued,  // lines up behind earlier hand-queued entries
};

// Whether the edit started a queue in an empty table (the caller then turns the
// engine's album order off).
struct EnqueueOutcome {
    bool filled_empty = false;
};

// One write transaction: hand-queued 'manual' rows sharing one time stamp, the
// pre-shuffle order dropped. An empty list writes nothing; an unknown track id
// fails and leaves the queue as it was.
tl::expected<EnqueueOutcome, AppError> enqueue(db::Pool& pool, std::span<const std::int64_t> track_ids,
                                               EnqueuePlace place);

}  // namespace larkspin::queue::edit
