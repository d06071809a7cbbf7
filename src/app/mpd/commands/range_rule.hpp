#pragma once
// How "playlistinfo" and "delete" read a position-or-range argument against the
// queue's length.
#include <cstdint>
#include <optional>

#include "app/mpd/range_argument.hpp"

namespace larkspin::mpd::commands {

struct QueueSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;  // exclusive, never past the queue's end

    bool operator==(const QueueSpan&) const = default;
};

// A single position N stands for N..N+1 (saturating at the largest 32-bit value),
// "N:" for N to the end. None (the caller's "Bad song index") unless the start
// lies inside the queue and before the end. Pure.
std::optional<QueueSpan> resolve_range(const MpdRange& range, std::int64_t count);

}  // namespace larkspin::mpd::commands
