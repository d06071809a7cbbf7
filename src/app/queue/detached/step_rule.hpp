#pragma once
// Where a detached queue's cursor goes on one step, as a pure rule over the
// stored index and the item count, so the session can apply it under its lock.
#include <cstddef>
#include <optional>

#include "app/queue/queue_track.hpp"

namespace larkspin::queue::detached {

// The new index after one step from `index` through `count` items (count > 0);
// none when a forward step under repeat off runs past the end and so ends the
// queue. The index may already lie past the end; it is taken as it is stored.
std::optional<std::size_t> step_position(std::size_t index, std::size_t count, StepDirection direction,
                                         RepeatMode repeat) noexcept;

}  // namespace larkspin::queue::detached
