#pragma once
// The record of the profile imports under way. An import's row is registered
// before its database and artwork are unpacked, so a kill in between would leave
// a listed profile without its data. The row and its note in
// "profiles.unfinished_imports" are written in one transaction, the note goes
// once the import is whole, and the next start removes every import still noted:
// its folders, then its row and its note, again in one transaction. A note and
// its row exist together or not at all, so a noted id is never one a later
// profile took over.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/paths.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::state::unfinished_imports {

// Notes profile `id` as an import under way; run in the transaction that
// inserts its row.
tl::expected<void, DatabaseError> note(db::SqliteConnection& conn, std::int64_t id);

// Takes the note of profile `id` back: the import is whole. Two statements, so
// run in a transaction.
tl::expected<void, DatabaseError> forget(db::SqliteConnection& conn, std::int64_t id);

// Removes the folders of profile `id` (its profile folder and its cache folder),
// then, when both are gone, its row and its note in one transaction. False when
// something stays (logged at warning); the note then stays too, for the next
// start to try again. Blocking.
bool remove_import(db::Pool& app_pool, const AppPaths& paths, std::int64_t id);

// At start-up, before a profile is chosen: every import a kill interrupted is
// removed as remove_import does, each logged at info. Never fails; what it
// cannot read or remove is logged. Blocking.
void clear_unfinished_imports(db::Pool& app_pool, const AppPaths& paths);

}  // namespace larkspin::state::unfinished_imports
