#pragma once
// The migration runner: applies the migrations of a set that a database has not
// recorded yet, each in a transaction of its own, and records each in the
// bookkeeping table. Blocking; runs inside a database open before the pool is
// handed out.
//
// A bookkeeping row with success = 0 marks a migration that was left half done;
// the runner stops on it rather than guess (the database then needs a person).
#include <string_view>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::migrator {

// The bookkeeping table in each database's main schema. Columns: version,
// description, installed_on, success, checksum (48 bytes), execution_time (ns,
// -1 until measured).
inline constexpr std::string_view kBookkeepingTable = "_sqlx_migrations";

// Whether the bookkeeping table exists in the connection's main schema.
tl::expected<bool, DatabaseError> has_bookkeeping_table(db::SqliteConnection& conn);

// Applies every pending migration of `set` in ascending version order on one
// connection of `pool`. Stops, naming the version, on a partially applied row, a
// recorded version the set lacks, a recorded checksum that differs, or a failing
// migration (rolled back; the ones before it stay applied).
tl::expected<void, MigrationError> run(db::Pool& pool, const migrations::MigrationSet& set);

}  // namespace larkspin::migrator
