/*
 * Opens the pool of a profile database, brings its schema up to date and starts the two background
 * passes on it. Both public functions end in open_with and differ only in the connection hook,
 * which the untrusted variant wraps. The passes start only once the schema step has succeeded, so
 * they never meet a half-migrated database.
 */
#include "app/db/profile_db_open.hpp"

#include "app/base/library_jobs.hpp"
#include "app/db/migration.hpp"
#include "app/db/mp4_bit_depth_mend.hpp"
#include "app/db/schema_steps.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/untrusted.hpp"

namespace larkspin::profile_db {

namespace {

tl::expected<ProfileDb, AppError> open_with(const std::filesystem::path& db_path, db::PoolOptions options) {
    // SQLite creates a missing file but not its folder, so this has to come before the pool.
    if (auto folder = schema_steps::ensure_parent_folder(db_path); !folder) return tl::unexpected(folder.error());
    auto pool = db::Pool::open(std::move(options));
    if (!pool) return tl::unexpected(AppError(pool.error()));

    if (auto ready = schema_steps::bring_to_current_schema(db_path, **pool, migrations::profile_migrations(),
                                                           SchemaScope::Profile, pre_migration_backup::default_prompt);
        !ready) {
        (*pool)->close();
        return tl::unexpected(ready.error());
    }
    // Both give way to folder scans, which write the same rows in long transactions.
    const ScansRunning scans_running = [] { return library_jobs::scans_in_progress() != 0; };
    auto backfill = pinyin_backfill::spawn(*pool, scans_running);
    auto bit_depth_mend = mp4_bit_depth_mend::spawn(*pool, scans_running);
    // The pool is moved last, as both spawn calls above still need it for their own shared copies.
    return ProfileDb{std::move(*pool), std::move(backfill), std::move(bit_depth_mend)};
}

}  // namespace

tl::expected<ProfileDb, AppError> open(const std::filesystem::path& db_path,
                                       const std::filesystem::path& app_db_path) {
    return open_with(db_path, pool_options(db_path, app_db_path));
}

tl::expected<ProfileDb, AppError> open_untrusted(const std::filesystem::path& db_path,
                                                 const std::filesystem::path& app_db_path) {
    db::PoolOptions options = pool_options(db_path, app_db_path);
    options.after_connect = [prepare = std::move(options.after_connect)](db::SqliteConnection& conn)
        -> tl::expected<void, DatabaseError> {
        // Comes first, so that the ordinary preparation already runs on a connection that
        // distrusts the schema; if it fails, the preparation is skipped and the error is returned.
        if (auto distrusted = db::distrust_schema(conn); !distrusted) return distrusted;
        return prepare ? prepare(conn) : tl::expected<void, DatabaseError>{};
    };
    return open_with(db_path, std::move(options));
}

}  // namespace larkspin::profile_db
