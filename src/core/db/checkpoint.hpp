#pragma once
// Making a database file whole before it is copied: folding the write-ahead log
// into the main file, and writing a consistent single-file copy of a database
// that may be open and in use. Blocking; on a connection the caller holds.
#include <cstdint>
#include <filesystem>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::db {

// The row "PRAGMA wal_checkpoint(TRUNCATE)" answers. busy is not 0 when a reader
// kept the log from being emptied; a database outside WAL mode answers 0.
struct CheckpointAnswer {
    std::int64_t busy = 0;
    std::int64_t log_frames = 0;
    std::int64_t checkpointed_frames = 0;
};

// Runs the checkpoint; no answer row is the Decode error "no rows".
tl::expected<CheckpointAnswer, DatabaseError> checkpoint_truncate(SqliteConnection& conn);

// "VACUUM INTO" the path (which must not exist): a complete copy with every
// committed change, the live file untouched.
tl::expected<void, DatabaseError> vacuum_into(SqliteConnection& conn, const std::filesystem::path& target);

}  // namespace larkspin::db
