#pragma once
// Reading queue entries as MPD songs from the active profile's database. Blocking;
// every read is one statement on the pool the caller passes. None of them limits
// the number of rows.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/mpd/songs/mpd_song.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mpd::songs {

// Every entry in queue order, each handed to `each` as its row is read (the song
// lives only during the call), all in one read transaction. A failure may come
// after some entries were handed over.
tl::expected<void, AppError> each_in_queue(db::Pool& pool, const std::function<void(const MpdQueueSongRow&)>& each);
// The entries with first <= position < end, in queue order.
tl::expected<std::vector<MpdQueueSongRow>, AppError> in_range(db::Pool& pool, std::int64_t first, std::int64_t end);
// The entry with that queue row id; none when there is no such row.
tl::expected<std::optional<MpdQueueSongRow>, AppError> by_id(db::Pool& pool, std::int64_t queue_id);
// The entry at that position; none when there is no such row.
tl::expected<std::optional<MpdQueueSongRow>, AppError> at_position(db::Pool& pool, std::int64_t position);

}  // namespace larkspin::mpd::songs
