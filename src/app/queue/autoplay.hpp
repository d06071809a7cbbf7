#pragma once
// Auto-play around a forward step: the batch of tracks appended to the end of the
// queue when it is about to run out, and its removal when the step that wanted it
// did not happen. Blocking; callers hold the engine's action lock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/queue/queue_track.hpp"
#include "core/db/pool.hpp"

namespace larkspin::autoplay {

// Rows appended by one top-up: positions first .. first + count - 1.
struct Batch {
    std::int64_t first = 0;
    std::int64_t count = 0;

    bool contains(std::int64_t position) const { return position >= first && position < first + count; }
    bool operator==(const Batch&) const = default;
};

// `reason` is "auto-advance" or "prefetch". Failures are logged here and give none.
std::optional<Batch> top_up(db::Pool& pool, queue::RepeatMode repeat, std::string_view reason);

// Deletes the rows of `batch`; nothing without one. Failures are logged and dropped.
void remove_abandoned_batch(const std::optional<Batch>& batch, db::Pool& pool);

}  // namespace larkspin::autoplay
