#pragma once
// The journal batches that a run the process did not survive left unsettled,
// settled when the program starts by the rules a run's own end follows: a batch
// of which no file is written or pending goes (nothing of it is in any file), and
// an undo's batch whose files are all back is stamped undone. A batch that keeps
// a pending file stays as it is, and the undo refuses that file as interrupted.
// Blocking.
#include <cstdint>

namespace larkspin {
class AppState;
}

namespace larkspin::tag_workshop {

// When `profile_id` is the active profile and no batch is being written or
// undone now (a running one settles itself). Failures are logged, not returned:
// a batch left unsettled is only a line too many in the history.
void settle_left_batches(const AppState& state, std::int64_t profile_id);

}  // namespace larkspin::tag_workshop
