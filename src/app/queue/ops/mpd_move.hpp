#pragma once
// The body of the MPD "move" command on the library queue. Blocking; run it inside
// next_track::locked.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"

namespace larkspin::queue::ops {

// An MPD error answer (written as an "ACK" line for command-list index 0).
struct MpdAck {
    std::uint32_t code = 0;
    std::string command;
    std::string message;

    bool operator==(const MpdAck&) const = default;
};

// MPD's argument error.
inline constexpr std::uint32_t kMpdAckArgument = 2;

// Moves the entry at `from` to `to`. Either position not below the queue length
// (a failed count counts as an empty queue) answers code 2 "Bad song index"; a
// failed move answers code 2 with the error's text.
tl::expected<void, MpdAck> cmd_move(db::Pool& pool, std::uint32_t from, std::uint32_t to);

}  // namespace larkspin::queue::ops
