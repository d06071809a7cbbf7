#pragma once
// Appends the tracks auto-play chose after every existing queue row, in one write
// transaction that also drops the stored pre-shuffle order (it no longer matches
// the queue). All or nothing. Blocking.
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "app/queue/autoplay.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::autoplay {

// `track_ids` is not empty; the rows are added at `now_ms` as "radio" entries not
// queued by hand.
tl::expected<AutoplayBatch, DatabaseError> append_batch(db::Pool& pool, std::span<const std::int64_t> track_ids,
                                                        std::int64_t now_ms);

}  // namespace larkspin::autoplay
