#pragma once
// Settings for a connection to a database file that came from outside (a
// profile archive): its schema may hold triggers and views written to harm the
// reader, so it is treated as untrusted until this build's own schema replaces
// what it defines.
#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"

namespace larkspin::db {

// Turns on SQLite's defensive mode (no writable schema, no direct writes to
// shadow tables, no journal switched off under a writer) and turns the schema's
// trust off, so triggers and views may call only functions marked harmless.
tl::expected<void, DatabaseError> distrust_schema(SqliteConnection& conn);

}  // namespace larkspin::db
