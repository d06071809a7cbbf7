#pragma once
// The start-up pre-flight: before any window exists, the schema guard and the
// pre-migration backup run once on "app.db" and on the database of the profile
// start-up will open, so a refusal or a backup question reaches the user first.
// It never refuses on its own doubts: what it cannot decide (missing file, a
// failed query) it leaves to the normal opens. Every pool it opens is closed
// before it returns; its lasting effects are backups and hand-over entries that
// keep the later opens from copying or asking again. Blocking; start-up thread.
#include <filesystem>
#include <memory>
#include <optional>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"
#include "app/db/pre_migration_backup.hpp"
#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "core/db/pool.hpp"

namespace larkspin::schema_guard {

enum class PreflightOutcome : std::uint8_t { Clean, Refused, Inconclusive };

struct PreflightVerdict {
    PreflightOutcome outcome = PreflightOutcome::Inconclusive;
    std::optional<AppError> refusal;  // set when Refused
};

// Success: start-up goes on. An error: a refusal, or the backup's error.
tl::expected<void, AppError> preflight(const AppPaths& paths, const pre_migration_backup::BackupPrompt& prompt);

// A one-connection pool on an existing file (never created); null when the file
// is missing (silently) or cannot be opened (logged).
std::shared_ptr<db::Pool> preflight_open(const std::filesystem::path& db_path);

PreflightVerdict preflight_verdict(db::Pool& pool, const migrations::MigrationSet& set, SchemaScope scope);

// The backup, then a hand-over entry with the lowest version still pending.
tl::expected<void, AppError> preflight_backup(const std::filesystem::path& db_path,
                                              const pre_migration_backup::BackupPrompt& prompt, db::Pool& pool,
                                              const migrations::MigrationSet& set, SchemaScope scope);

}  // namespace larkspin::schema_guard
