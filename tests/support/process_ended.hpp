#pragma once
// Whether processes that this one does not reap have ended. A process that
// left its parent (a daemon that forked away, the helpers of a server that
// ended) is reaped by the system's first process, which in a container may do
// so seconds later; until then it is a zombie and still answers kill(pid, 0),
// although it has ended and closed everything it held.
#include <sys/types.h>

namespace larkspin::test {

// `pid` has ended: it is gone, or a zombie awaiting its reaper.
bool process_ended(pid_t pid);

// Every process of the group `pgid` has ended, as above.
bool group_ended(pid_t pgid);

}  // namespace larkspin::test
