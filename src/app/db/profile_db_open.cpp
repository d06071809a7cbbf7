#include "app/db/profile_db_open.hpp"

#include "app/db/migration.hpp"
#include "app/db/schema_steps.hpp"
#include "core/db/profile_connection.hpp"

namespace larkspin::profile_db {

tl::expected<ProfileDb, AppError> open(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& app_db_path) {
    if (auto folder = schema_steps::ensure_parent_folder(db_path); !folder) return tl::unexpected(folder.error());
    auto pool = db::Pool::open(pool_options(db_path, app_db_path));
    if (!pool) return tl::unexpected(AppError(pool.error()));

    if (auto ready = schema_steps::bring_to_current_schema(db_path, **pool, migrations::profile_migrations(),
                                                           SchemaScope::Profile, pre_migration_backup::default_prompt);
        !ready) {
        (*pool)->close();
        return tl::unexpected(ready.error());
    }
    // Ends by itself; no folder scan exists to give way to yet.
    auto backfill = pinyin_backfill::spawn(*pool, [] { return false; });
    return ProfileDb{std::move(*pool), std::move(backfill)};
}

}  // namespace larkspin::profile_db
