/*
 * Runs the preparation of a database as a chain in which the first failing step returns its error
 * and the later ones do not run. A failed backup therefore leaves the migrations unapplied. The
 * folder helper stands apart from the chain and touches only the file system.
 */
#include "app/db/schema_steps.hpp"

#include <system_error>

#include "app/db/migration_heal.hpp"
#include "app/db/migrator.hpp"
#include "app/db/schema_guard.hpp"

namespace larkspin::schema_steps {

tl::expected<void, AppError> bring_to_current_schema(const std::filesystem::path& db_path, db::Pool& pool,
                                                     const migrations::MigrationSet& set, SchemaScope scope,
                                                     const pre_migration_backup::BackupPrompt& prompt) {
    if (auto ok = schema_guard::check_newer_migration(pool, set, scope); !ok) return ok;
    if (auto ok = schema_guard::check_applied_checksums(pool, set, scope); !ok) return ok;
    if (auto healed = migration_heal::heal(pool, set); !healed) return tl::unexpected(healed.error());
    if (auto ok = pre_migration_backup::run(db_path, pool, set, scope, prompt); !ok) return ok;
    if (auto migrated = migrator::run(pool, set); !migrated) return tl::unexpected(AppError(migrated.error()));
    return {};
}

tl::expected<void, AppError> ensure_parent_folder(const std::filesystem::path& db_path) {
    const auto parent = db_path.parent_path();
    // A bare file name such as "app.db" has an empty parent, so there is no folder to create.
    if (parent.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // Only the error code decides: create_directories also returns false when the folder already
    // exists, which is no failure.
    if (ec) return tl::unexpected(AppError(IoError::from(ec, "cannot create " + parent.string())));
    return {};
}

}  // namespace larkspin::schema_steps
