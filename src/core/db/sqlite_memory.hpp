#pragma once
// SQLite's memory, served from small caches kept per thread. The system's
// library is built without its own cache of small blocks (lookaside), so every
// cursor, register array, bound text and statement-journal chunk it needs goes
// to malloc and back: a track insert with its triggers takes and returns dozens
// of blocks, and most of them are the same few sizes again at the next row.
//
// Blocks up to kLargestCachedBlock bytes are rounded up to a size class; a
// freed block goes to the freeing thread's cache of its class, up to budgets
// per thread and per class, and the next request of that class on that thread
// reuses it. Larger blocks, blocks beyond the budgets, and every block freed
// while a thread ends go straight to the system allocator. A cache is kept
// until its thread ends, so the budgets bound what an idle thread holds. Caches are never shared, so no lock
// is taken; a block freed on another thread than the one that took it simply
// joins that other thread's cache.
//
// Blocks of kSmallestSpareBlock bytes or more are the in-memory statement
// journal's: SQLite takes one of the journal's whole bound for every statement
// that journals, several for each track a scan inserts. The process keeps one
// of them, the last one freed, for the next request of the same size, so that
// a statement's journal costs no trip to the system allocator: when the
// journal's blocks were larger than the allocator's own mapping threshold,
// every such statement mapped and unmapped one afresh, and a scan took 40%
// more time on its processors.

#include <cstddef>

namespace larkspin::db {

inline constexpr std::size_t kLargestCachedBlock = 4096;
// What one thread keeps cached at most, in block bytes, in all and of one
// class: a size used in bursts (a commit frees thousands of one size) must not
// take the room of the sizes every statement needs again.
inline constexpr std::size_t kCachedBytesPerThread = 1024 * 1024;
inline constexpr std::size_t kCachedBytesPerClass = 128 * 1024;
// How much of one statement's journal SQLite keeps in memory before it goes on
// in a temporary file (sqlite.cpp says why it is this much); its blocks are
// this large.
inline constexpr std::size_t kStatementJournalInMemoryBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kSmallestSpareBlock = 1024 * 1024;

// Hands the allocator to SQLite. Must run before SQLite's first use in the
// process; false when SQLite refused it (already initialised), in which case
// SQLite keeps its own allocator and nothing else changes.
bool install_sqlite_memory();

// What the calling thread holds in its cache now, in block bytes.
std::size_t sqlite_memory_cached_bytes();

// The usable bytes of the process's spare large block; 0 when none is kept.
std::size_t sqlite_memory_spare_bytes();

}  // namespace larkspin::db
