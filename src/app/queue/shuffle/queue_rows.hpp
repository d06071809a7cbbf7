#pragma once
// The queue rows and the cursor as the shuffle steps read them, each read on its
// own statement outside any transaction.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/queue/shuffle/order.hpp"
#include "core/db/pool.hpp"

namespace larkspin::queue::shuffle {

// (id, track_id, queued_by_hand) in position order.
tl::expected<std::vector<TrackRow>, AppError> read_track_rows(db::Pool& pool);
// The rows with their track's album, disc and track number, in position order.
tl::expected<std::vector<ShuffleRow>, AppError> read_album_rows(db::Pool& pool);
// (id, track_id) in position order; queued_by_hand is left false.
tl::expected<std::vector<TrackRow>, AppError> read_restore_rows(db::Pool& pool);

// The cursor as a place among `count` rows (count > 0): "queue.current_index",
// missing or unreadable counting as 0, clamped into 0 to count-1.
tl::expected<std::size_t, AppError> read_cursor(db::Pool& pool, std::size_t count);

}  // namespace larkspin::queue::shuffle
