#pragma once
// Reading queue entries as MPD songs from the active profile's database. Blocking;
// every read is one statement on the pool the caller passes. None of them limits
// the number of rows.
#include <cstdint>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/mpd/songs/mpd_song.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mpd::songs {

// Every entry in queue order.
tl::expected<std::vector<MpdSong>, AppError> all(db::Pool& pool);
// The entries with first <= position < end, in queue order.
tl::expected<std::vector<MpdSong>, AppError> in_range(db::Pool& pool, std::int64_t first, std::int64_t end);
// The entry with that queue row id; none when there is no such row.
tl::expected<std::optional<MpdSong>, AppError> by_id(db::Pool& pool, std::int64_t queue_id);
// The entry at that position; none when there is no such row.
tl::expected<std::optional<MpdSong>, AppError> at_position(db::Pool& pool, std::int64_t position);

}  // namespace larkspin::mpd::songs
