#pragma once
// Applies a folder of migration SQL files to a connection the way a fresh
// install would, so schema tests see what the compiled-in sets produce.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/db/sqlite.hpp"

namespace larkspin::test {

// Prepares the connection as the program does (db::prepare_common), then runs
// every "*.sql" file of `folder` in file-name order, each in its own
// transaction. Stops at the first failure; the message names the file.
tl::expected<void, std::string> apply_migration_folder(db::SqliteConnection& conn,
                                                       const std::filesystem::path& folder);

// A folder holding "app.db" and "data.db" as apply_migration_folder leaves them
// from the two sets, closed. Made once per change of the sets and shared by
// every test process, which copies the files: applying the sets took most of a
// short database test's time.
tl::expected<std::filesystem::path, std::string> migrated_databases();

// The source folders of the two migration sets.
std::filesystem::path app_migrations_dir();
std::filesystem::path profile_migrations_dir();

}  // namespace larkspin::test
