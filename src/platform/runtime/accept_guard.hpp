#pragma once
// What every listener of the program does when the process has no descriptor
// left for a connection. The kernel keeps such a connection queued and the
// listener readable, so a loop that only retries spins, and one that gives up
// ends its server for good. Instead the guard lets go of a descriptor held in
// reserve, takes the waiting connection with it and closes it at once (its
// client sees the connection end, not a hang), then holds the reserve again.
#include <chrono>
#include <cstdint>

namespace larkspin::runtime {

// How long a starved accept waits before it looks again, when no waiting
// connection could be refused (the reserve was lost to another open, say).
inline constexpr std::chrono::milliseconds kStarvedAcceptPause{50};

// Whether an accept's errno means the process (EMFILE) or the system (ENFILE)
// has no descriptor left.
bool out_of_descriptors(int error) noexcept;

// Opens the reserve when it is not held (at the first accept, or after a shed
// whose reopen lost the race for the freed number). Any thread.
void hold_descriptor_reserve() noexcept;

// After an accept on `listener` failed with `error` (out_of_descriptors): takes
// one waiting connection through the reserve and closes it. True when one was
// taken off the queue (try the listener again at once); false when none was
// waiting or the reserve was not held (wait a moment before the next try). The
// first refusal of a burst is logged; the others of that burst are counted.
bool refuse_one_connection(int listener, int error);

}  // namespace larkspin::runtime
