#pragma once
// Auto-play around a forward step: when the repeat mode is off, auto-play is on
// and the cursor is on the last entry, a batch of up to 10 tracks chosen around
// the last queued track (its artist, similar artists, then the whole library) is
// appended to the queue; a caller that then abandons its step hands the batch
// back for removal. No state between calls. Blocking; callers hold the engine's
// action lock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/queue/queue_track.hpp"
#include "core/db/pool.hpp"

namespace larkspin::autoplay {

// Rows appended by one top-up: positions first .. first + count - 1.
struct AutoplayBatch {
    std::int64_t first = 0;
    std::int64_t count = 0;

    bool contains(std::int64_t position) const { return position >= first && position < first + count; }
    bool operator==(const AutoplayBatch&) const = default;
};
// The shorter name the queue's step callers use.
using Batch = AutoplayBatch;

// `surface` names the caller in the failure log ("next", "auto-advance",
// "prefetch", "next-track revision"). Never fails: every error is logged and
// appends nothing. The batch when rows were appended.
std::optional<AutoplayBatch> top_up(db::Pool& pool, queue::RepeatMode repeat, std::string_view surface);

// Removes the rows of `batch` (closing the gap and keeping the cursor on its
// entry); nothing without one. A failure is logged and the rows stay.
void remove_abandoned_batch(const std::optional<AutoplayBatch>& batch, db::Pool& pool);

}  // namespace larkspin::autoplay
