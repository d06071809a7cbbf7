#pragma once
// How every connection to a profile database ("data.db") is configured: the
// application database attached as `app`, the program's busy handler with its
// back-off and waiting-writer stamp, the commit counter, the collations and the
// trigram tokenizer. Connections to "app.db" get the tokenizer too (its radio
// index) but neither collation nor hook.
#include <cstdint>
#include <filesystem>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"
#include "core/base/error.hpp"

struct sqlite3;

namespace larkspin::profile_db {

// Options of a profile pool: WAL, synchronous NORMAL, foreign keys, at most 8
// connections, each prepared by after_connect with `app_db` attached.
db::PoolOptions pool_options(std::filesystem::path data_db, std::filesystem::path app_db);

// Attaches the application database, installs busy_handler and count_commit.
tl::expected<void, DatabaseError> after_connect(db::SqliteConnection& conn, const std::filesystem::path& app_db);

// SQLite busy handler: the standard back-off (1, 2, 5, 10, 15, 20, 25, 25, 25,
// 50, 50, 100 ms, then 100 ms), at most db::busy_budget() (5000 ms) in all;
// stamps the waiting-writer time before every sleep. Returns 0 to give up.
int busy_handler(void* unused, int attempt);

// The sleep busy_handler takes before attempt `attempt`, or 0 once the budget
// (5000 ms unless a test shortens it) would be exceeded.
int busy_delay_ms(int attempt);

// Commit hook: counts the commit and always lets it proceed (returns 0).
int count_commit(void* unused);

// Commits on any profile connection since the process started.
std::uint64_t commit_counter();

}  // namespace larkspin::profile_db

namespace larkspin::db {

// Settings every connection of the program gets, whatever its pool: recursive
// triggers off (Debian's SQLite turns them on by default, which would make
// REPLACE fire delete triggers) and the trigram tokenizer.
tl::expected<void, DatabaseError> prepare_common(SqliteConnection& conn);

}  // namespace larkspin::db
