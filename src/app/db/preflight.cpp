/*
 * Checks the app database and then the database of the profile start-up will open, and backs each
 * up if migrations are pending. preflight opens each file through preflight_open, examine takes
 * the verdict on its schema, and only a clean verdict leads on to the backup. A refusal or a
 * declined backup ends the run with an error; a file that can't be opened or judged counts as
 * success. Each pool has a single connection and is closed by ClosePool on return.
 */
#include "app/db/preflight.hpp"

#include <system_error>

#include "app/db/schema_guard.hpp"
#include "app/db/resolve_active_profile.hpp"
#include "core/db/profile_connection.hpp"
#include "core/logging/log.hpp"

namespace larkspin::schema_guard {

namespace {

constexpr std::string_view kPreflightLogTarget = "larkspin_lib::startup::preflight";

// Closes the pool whatever way the caller leaves.
struct ClosePool {
    std::shared_ptr<db::Pool> pool;
    ~ClosePool() {
        if (pool) pool->close();
    }
};

// Examines one database; success when start-up may go on.
tl::expected<void, AppError> examine(const std::filesystem::path& path, db::Pool& pool,
                                     const migrations::MigrationSet& set, SchemaScope scope,
                                     const pre_migration_backup::BackupPrompt& prompt) {
    auto verdict = preflight_verdict(pool, set, scope);
    switch (verdict.outcome) {
        // preflight_verdict sets the refusal whenever the outcome is Refused, which makes the
        // dereference valid.
        case PreflightOutcome::Refused: return tl::unexpected(std::move(*verdict.refusal));
        case PreflightOutcome::Clean: return preflight_backup(path, prompt, pool, set, scope);
        case PreflightOutcome::Inconclusive: return {};
    }
    return {};
}

}  // namespace

std::shared_ptr<db::Pool> preflight_open(const std::filesystem::path& db_path) {
    std::error_code ec;
    (void)std::filesystem::status(db_path, ec);
    if (ec || !std::filesystem::exists(db_path, ec)) return nullptr;
    db::PoolOptions options;
    options.file = db_path;
    // A file that vanishes after the check above then gives an error, not a new empty database.
    options.create_if_missing = false;
    options.foreign_keys = true;
    options.max_connections = 1;
    options.after_connect = [](db::SqliteConnection& conn) { return db::prepare_common(conn); };
    auto pool = db::Pool::open(std::move(options));
    if (!pool) {
        log::warn(kPreflightLogTarget, "startup pre-flight: could not open the database, deferring to startup",
                  {{"err", pool.error().message}, {"path", db_path.string()}});
        return nullptr;
    }
    return std::move(*pool);
}

PreflightVerdict preflight_verdict(db::Pool& pool, const migrations::MigrationSet& set, SchemaScope scope) {
    auto checked = check_newer_migration(pool, set, scope);
    if (checked) checked = check_applied_checksums(pool, set, scope);
    if (checked) return {PreflightOutcome::Clean, std::nullopt};
    // Only these two errors are a decision about the schema; anything else, such as a failed
    // query, leaves the question open and must not stop start-up.
    if (checked.error().as<AppError::SchemaFromTheFuture>() || checked.error().as<AppError::SchemaWrittenElsewhere>()) {
        return {PreflightOutcome::Refused, std::move(checked.error())};
    }
    log::warn(kPreflightLogTarget, "startup pre-flight: inconclusive, deferring to startup",
              {{"err", checked.error().to_string()}, {"scope", schema_scope_name(scope)}});
    return {PreflightOutcome::Inconclusive, std::nullopt};
}

tl::expected<void, AppError> preflight_backup(const std::filesystem::path& db_path,
                                              const pre_migration_backup::BackupPrompt& prompt, db::Pool& pool,
                                              const migrations::MigrationSet& set, SchemaScope scope) {
    if (auto backed = pre_migration_backup::run(db_path, pool, set, scope, prompt); !backed) return backed;
    // Nothing has been migrated yet, so the version is still pending, whether a copy was made or
    // the user went on without one. If 12 is recorded and the later open also finds 12, its run
    // returns at once. If this read fails, no entry is made and that open goes through the backup
    // again.
    if (auto pending = pre_migration_backup::lowest_pending_version(pool, set); pending && *pending) {
        pre_migration_backup::record_preflight(db_path, **pending);
    }
    return {};
}

tl::expected<void, AppError> preflight(const AppPaths& paths, const pre_migration_backup::BackupPrompt& prompt) {
    ClosePool app{preflight_open(paths.app_db_path())};
    if (!app.pool) return {};
    if (auto ok = examine(paths.app_db_path(), *app.pool, migrations::app_migrations(), SchemaScope::App, prompt);
        !ok) {
        return ok;
    }

    // Reached only when the app database gave no refusal; the profile is looked up before any
    // pending migration of that database has been applied.
    auto target = state::resolve_active_profile_id(*app.pool);
    if (!target) {
        log::warn(kPreflightLogTarget, "startup pre-flight: could not resolve the target profile",
                  {{"err", target.error().to_string()}});
        return {};
    }
    if (!*target) return {};

    const auto profile_db = paths.profile_db_path(**target);
    ClosePool profile{preflight_open(profile_db)};
    if (!profile.pool) return {};
    return examine(profile_db, *profile.pool, migrations::profile_migrations(), SchemaScope::Profile, prompt);
}

}  // namespace larkspin::schema_guard
