#pragma once
// A file layer over SQLite's own that gathers the frames a commit appends to a
// write-ahead log into a few large writes. SQLite writes each frame as two
// system calls (its 24-byte header, then its page); a scan's commit appends
// hundreds of frames, and those calls cost more than the copying they do.
//
// Only a commit's frames are gathered, while a GatheredCommit lives on the
// committing thread, and they are on disk before SQLite publishes the commit
// to other connections: the page of the frame that ends the commit writes out
// everything held, and every other call on the file writes out what is held
// first. A failed write is reported by the write SQLite made, as SQLite
// expects. Frames written before a commit (a transaction too large for its
// page cache) go straight through: such a transaction may roll back and
// another connection then write the same places, so nothing of it may wait.
// A statement journal that outgrew its memory hands its one large copy into
// its temporary file down in pieces (see kLargestLowerWrite). Every other file
// goes straight to the layer below.

namespace larkspin::db {

// The most the layer below takes in one write: it keeps only the low 17 bits
// of a longer length, so a write of 128 KiB or more writes less, or nothing,
// and SQLite reports that as a full disk.
inline constexpr int kLargestLowerWrite = 128 * 1024 - 1;

// The name to open connections with; the layer is registered on first use,
// over the process's default file layer. Null only without a default layer.
const char* coalescing_vfs_name();

// Around a COMMIT on this thread. Whatever a failed commit left held is
// written out when the scope ends, while its connection still has the lock.
class GatheredCommit {
public:
    GatheredCommit();
    ~GatheredCommit();
    GatheredCommit(const GatheredCommit&) = delete;
    GatheredCommit& operator=(const GatheredCommit&) = delete;
};

}  // namespace larkspin::db
