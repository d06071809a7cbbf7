/*
 * Turns a file path into a ready application pool, in a fixed order: folder, connections, schema,
 * canonical ids. Each step relies on the one before it, and the pool is handed out only after the
 * last has succeeded. A failure once the pool exists goes through one helper that closes it first.
 */
#include "app/db/app_db_open.hpp"

#include "app/db/migration.hpp"
#include "app/db/profile_meta.hpp"
#include "app/db/schema_steps.hpp"
#include "core/db/profile_connection.hpp"

namespace larkspin::app_db {

namespace {

constexpr std::size_t kMaxConnections = 4;

}  // namespace

db::PoolOptions pool_options(std::filesystem::path db_path) {
    db::PoolOptions options;
    options.file = std::move(db_path);
    options.create_if_missing = true;
    options.foreign_keys = true;
    options.wal = true;
    options.max_connections = kMaxConnections;
    // Runs per connection, not once per file, since settings such as foreign keys belong to an
    // SQLite connection.
    options.after_connect = [](db::SqliteConnection& conn) { return db::prepare_common(conn); };
    return options;
}

tl::expected<std::shared_ptr<db::Pool>, AppError> open(const std::filesystem::path& db_path) {
    // SQLite can create a missing file but not a missing folder, so this precedes the connection.
    if (auto folder = schema_steps::ensure_parent_folder(db_path); !folder) return tl::unexpected(folder.error());
    auto pool = db::Pool::open(pool_options(db_path));
    if (!pool) return tl::unexpected(AppError(pool.error()));

    const auto fail = [&](AppError e) -> tl::expected<std::shared_ptr<db::Pool>, AppError> {
        (*pool)->close();
        return tl::unexpected(std::move(e));
    };
    if (auto ready = schema_steps::bring_to_current_schema(db_path, **pool, migrations::app_migrations(),
                                                           SchemaScope::App, pre_migration_backup::default_prompt);
        !ready) {
        return fail(ready.error());
    }
    // Needs the current schema, hence after the migrations.
    if (auto ids = profile_meta::backfill_canonical_ids(**pool); !ids) return fail(ids.error());
    return std::move(*pool);
}

}  // namespace larkspin::app_db
