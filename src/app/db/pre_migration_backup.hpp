#pragma once
// No database is migrated without a verified copy of it unless the user says so.
// When migrations are pending, the database is copied beside itself
// ("<file>.pre-<lowest pending version>.bak", written as a partial file, checked
// with "PRAGMA integrity_check", then renamed into place); at most three such
// copies are kept, and day-old partial copies of interrupted runs are swept.
// When no verified copy can be made, a prompt asks whether to try again, migrate
// without a copy, or leave the database as it is. Blocking; the prompt blocks
// until answered. The database itself is never written here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::pre_migration_backup {

// What a prompt is told.
struct BackupFailure {
    std::filesystem::path db;
    std::string reason;  // one sentence: why no copy could be made
};

enum class BackupChoice : std::uint8_t { TryAgain = 0, MigrateWithoutBackup = 1, DontMigrate = 2 };

// Any number other than the three choices means DontMigrate.
BackupChoice choice_from_number(int value);
// "Retry", "Continue", "Quit" (log texts).
std::string_view choice_log_text(BackupChoice choice);

// Asks the user; blocks until answered.
using BackupPrompt = std::function<BackupChoice(SchemaScope, const BackupFailure&)>;

// Success when the caller may migrate (verified copy made, nothing pending, the
// start-up pre-flight already handled this state, or the user chose to migrate
// without a copy); AppError::PreMigrationBackupDeclined when the database must be
// left unmigrated.
tl::expected<void, AppError> run(const std::filesystem::path& db, db::Pool& pool,
                                 const migrations::MigrationSet& set, SchemaScope scope, const BackupPrompt& prompt);

// The lowest version of `set` not recorded with success = 1; none when nothing
// is pending or the database has no bookkeeping table (a new database is never
// copied).
tl::expected<std::optional<std::int64_t>, DatabaseError> lowest_pending_version(db::Pool& pool,
                                                                               const migrations::MigrationSet& set);

// The process-wide list of databases the start-up pre-flight handled, with the
// lowest version still pending then. record_preflight replaces an entry of the
// same path; release_path takes the path's entry out and answers whether it was
// listed with `version`. Paths compare component by component.
void record_preflight(const std::filesystem::path& db, std::int64_t version);
bool release_path(const std::filesystem::path& db, std::int64_t version);

// The process-wide prompt slot, filled once by the set-up step with the in-app
// question; a second fill is ignored (false).
bool install_prompt(BackupPrompt prompt);

// The prompt the opens pass: the installed one, or a logged refusal while none is.
BackupChoice default_prompt(SchemaScope scope, const BackupFailure& failure);

// "<dir>/<file>.pre-<version>.bak"; none when `db` has no file name.
std::optional<std::filesystem::path> backup_path(const std::filesystem::path& db, std::int64_t version);
// "<backup>.<pid>.partial".
std::filesystem::path partial_path(const std::filesystem::path& backup);
// Removes this process's partial copy, then other processes' partial copies of
// the same backup last written a day or more ago. Silent on every failure.
void sweep_stale_partials(const std::filesystem::path& backup, const std::filesystem::path& partial);
// Keeps `new_backup` and the two highest-sorting older backups of `db`.
void prune_old_backups(const std::filesystem::path& db, const std::filesystem::path& new_backup);

}  // namespace larkspin::pre_migration_backup
