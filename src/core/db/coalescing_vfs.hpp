#pragma once
// A file layer over SQLite's own that gathers the frames a commit appends to a
// write-ahead log into a few large writes. SQLite writes each frame as two
// system calls (its 24-byte header, then its page); a scan's commit appends
// hundreds of frames, and those calls cost more than the copying they do.
//
// Only write-ahead logs are gathered, and a commit's frames are always on disk
// before SQLite publishes the commit to other connections: the frame that ends
// a commit is written through at once, and every other call on the file writes
// out what is held first. A failed write is reported by the write SQLite made,
// as SQLite expects. Everything else goes straight to the layer below.

namespace larkspin::db {

// The name to open connections with; the layer is registered on first use,
// over the process's default file layer. Never null.
const char* coalescing_vfs_name();

}  // namespace larkspin::db
