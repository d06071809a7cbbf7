#pragma once
// What the folder scan does with a finished walk: a walk that ran as a task and
// died gives an error instead of a listing, and a listing is dropped when nothing
// may come of it any more (the scan was cancelled, or its network source went
// away or offline mode came on while the walk ran).
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/scan/walk.hpp"

namespace larkspin {
class TaskHandle;
}

namespace larkspin::scan {

// What running the walk as a blocking task came to: the walk's own outcome, or
// the text of the task's failure when it ended without one (it threw or was
// abandoned).
using WalkTaskOutcome = tl::expected<WalkOutcome, std::string>;

// The walk's outcome unchanged, or the error "walk task failed: " + the failure.
tl::expected<WalkOutcome, AppError> walk_task_error(WalkTaskOutcome outcome);

// The state byte of a network source when its walk finished (0 to 3; 2 and above
// mean unreachable).
inline constexpr std::uint8_t kSourceUnreachableFrom = 2;

// Whether nothing more may be read from a network source in `source_state`:
// offline mode is on, or the source is unreachable. A scan of its folder then
// stops as if it were cancelled.
bool network_source_gone(std::uint8_t source_state) noexcept;

// Keeps a present listing unless `task` is given and cancelled, or a network
// source state is given and offline mode is on or the source is unreachable. An
// absent listing stays absent.
std::optional<WalkOutcome::Listed> keep_unless_cancelled(std::optional<WalkOutcome::Listed> output,
                                                         const TaskHandle* task,
                                                         std::optional<std::uint8_t> source_state);

}  // namespace larkspin::scan
