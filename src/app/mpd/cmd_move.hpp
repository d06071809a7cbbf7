#pragma once
// The body of the MPD "move" command on the library queue. Blocking; run it inside
// next_track::locked.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/mpd/ack_error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mpd {

// Moves the entry at `from` to `to`. Either position not below the queue length
// (a failed count counts as an empty queue) answers code 2 "Bad song index"; a
// failed move answers code 2 with the error's text.
tl::expected<void, AckError> cmd_move(db::Pool& pool, std::uint32_t from, std::uint32_t to);

}  // namespace larkspin::mpd
