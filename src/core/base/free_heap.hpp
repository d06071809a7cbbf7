#pragma once
// Handing back to the system the heap memory that work on many threads left
// free. The allocator keeps freed memory in per-thread arenas for reuse and
// returns little of it by itself: after a scan of thousands of files on every
// core, tens of megabytes stay resident that nothing will use until the next
// scan, and each scan leaves a little more.
#include <cstddef>

namespace larkspin::base {

// Blocks at least this large get mappings of their own, returned to the system
// as soon as they are freed.
inline constexpr std::size_t kOwnMappingBytes = std::size_t{1} << 20;
// Free memory at the top of an arena beyond this much goes back to the system
// when a block next to it is freed.
inline constexpr std::size_t kKeptArenaTopBytes = std::size_t{1} << 20;

// Holds the allocator at those two bounds for the rest of the process. Left to
// itself, the allocator raises both each time a block that had a mapping of its
// own is freed: to that block's size, and twice it. One 4 MiB statement journal
// at start-up, or one 20 MiB file read whole, then let every thread's arena keep
// up to 8 or 40 MiB of freed memory resident for good, and a program with forty
// threads that allocate grew by tens or hundreds of megabytes that it never
// used again.
// Call once, first thing in main, before any thread starts. Never fails.
void fix_heap_thresholds() noexcept;

// Returns the free pages of every arena to the system; memory in use is left
// where it is. Takes a few milliseconds (it walks every arena under its lock):
// call after a large job, or between large stretches of one (every
// thousand files of a scan), never per item. Never fails.
void release_free_heap() noexcept;

}  // namespace larkspin::base
