#pragma once
// The ON DELETE actions of the foreign keys that reference a table, applied to a
// whole set of its rows in one statement per referencing table, as SQLite would
// apply them row by row. Meant for an UnenforcedWrite, before the rows go.

#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {

class SqliteConnection;

// Applies what the references to the row of `parent` whose primary key is `key`
// would do when it is deleted (whether it is gone already or goes after):
// CASCADE deletes the referencing rows, applying their own references first, and
// deletes a table's rows before those of a table it references, so no row is set
// to NULL on its way out; SET NULL and SET DEFAULT set the column; a reference
// with no action fails if any row still points at the set, as enforcement would
// have failed the delete. The references are read from the schema, so a table
// added later is covered; a reference over several columns is refused.
tl::expected<void, DatabaseError> apply_delete_actions(SqliteConnection& conn, std::string_view parent,
                                                       std::int64_t key);

}  // namespace larkspin::db
