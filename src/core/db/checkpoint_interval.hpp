#pragma once
// How many pages a connection lets the write-ahead log grow to before one of its
// commits folds the log back into the main file ("PRAGMA wal_autocheckpoint"),
// for a writer that commits many batches in a row: every fold copies each page
// the log holds, so a long writer that folds every few batches copies the same
// hot pages (the indexes) again and again. Also the page cache such a writer
// may keep ("PRAGMA cache_size").
#include <cstdint>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::db {

// The connection's interval now, in pages (0: never automatically).
tl::expected<std::int64_t, DatabaseError> checkpoint_interval(SqliteConnection& conn);

tl::expected<void, DatabaseError> set_checkpoint_interval(SqliteConnection& conn, std::int64_t pages);

// What the connection cuts the log's file back to, in bytes, when the log starts
// again from its first frame ("PRAGMA journal_size_limit"); -1 never cuts it.
tl::expected<std::int64_t, DatabaseError> journal_size_limit(SqliteConnection& conn);

tl::expected<void, DatabaseError> set_journal_size_limit(SqliteConnection& conn, std::int64_t bytes);

// The connection's page cache bound as "PRAGMA cache_size" gives it: a negative
// number is KiB, a positive one pages.
tl::expected<std::int64_t, DatabaseError> page_cache_size(SqliteConnection& conn);

// Sets that bound; a smaller one gives back the cached pages past it at once.
tl::expected<void, DatabaseError> set_page_cache_size(SqliteConnection& conn, std::int64_t size);

// Folds as much of the log as no reader still needs, without waiting for any:
// "PRAGMA wal_checkpoint(PASSIVE)".
tl::expected<void, DatabaseError> checkpoint_passive(SqliteConnection& conn);

}  // namespace larkspin::db
