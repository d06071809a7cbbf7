#pragma once
// Handing back to the system the heap memory that work on many threads left
// free. The allocator keeps freed memory in per-thread arenas for reuse and
// returns little of it by itself: after a scan of thousands of files on every
// core, tens of megabytes stay resident that nothing will use until the next
// scan, and each scan leaves a little more.
namespace larkspin::base {

// Returns the free pages of every arena to the system; memory in use is left
// where it is. Takes a few milliseconds (it walks every arena under its lock):
// call once after a large piece of work, never in a loop. Never fails.
void release_free_heap() noexcept;

}  // namespace larkspin::base
