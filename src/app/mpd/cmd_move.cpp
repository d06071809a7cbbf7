/*
 * Checks both positions against the current queue length before handing the move to the queue's
 * edit code.
 */
#include "app/mpd/cmd_move.hpp"

#include "app/queue/edit/move_item.hpp"
#include "app/queue/store.hpp"

namespace larkspin::mpd {

tl::expected<void, AckError> cmd_move(db::Pool& pool, std::uint32_t from, std::uint32_t to) {
    const std::int64_t count = queue::count_items(pool).value_or(0);
    // With 3 entries position 2 is the last accepted; on an empty queue every position is refused.
    if (static_cast<std::int64_t>(from) >= count || static_cast<std::int64_t>(to) >= count)
        return tl::unexpected(bad_song_index("move"));
    auto moved = queue_edit::move_item(pool, from, to);
    if (!moved) return tl::unexpected(failed_with("move", moved.error()));
    return {};
}

}  // namespace larkspin::mpd
