#pragma once
// The steps every database open runs between connecting and handing the pool
// out, in this order: schema guard (newer migration, then checksums), checksum
// heal, pre-migration backup, migrations. The guard runs before anything writes
// to the bookkeeping table, the heal only on a database the guard accepted, the
// backup after the heal and before the first migration. Blocking.
#include <filesystem>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "app/db/pre_migration_backup.hpp"
#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::schema_steps {

tl::expected<void, AppError> bring_to_current_schema(const std::filesystem::path& db_path, db::Pool& pool,
                                                     const migrations::MigrationSet& set, SchemaScope scope,
                                                     const pre_migration_backup::BackupPrompt& prompt);

// Creates the folder holding `db_path` and its missing ancestors; AppError::Io.
tl::expected<void, AppError> ensure_parent_folder(const std::filesystem::path& db_path);

}  // namespace larkspin::schema_steps
