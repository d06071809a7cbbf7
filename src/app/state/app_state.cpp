#include "app/state/app_state.hpp"

#include <mutex>

#include "app/offline.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin {

namespace app_db {

tl::expected<void, AppError> create_settings_table_until_migrations(db::SqliteConnection& conn) {
    auto made = conn.with_lock([](db::SqliteConnection& c) {
        return c.exec(
            "CREATE TABLE IF NOT EXISTS app_setting (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
            "value_type TEXT NOT NULL CHECK (value_type IN ('string','int','bool','json')), "
            "updated_at INTEGER NOT NULL)");
    });
    if (!made) return tl::unexpected(AppError(made.error()));
    return {};
}

}  // namespace app_db

AppState::AppState(AppPaths paths, std::unique_ptr<db::SqliteConnection> app_db)
    : paths_(std::move(paths)), app_db_(std::move(app_db)) {}

AppState::~AppState() = default;

tl::expected<std::shared_ptr<AppState>, AppError> AppState::build(AppPaths paths) {
    if (auto made = paths.ensure_base_dirs(); !made) return tl::unexpected(made.error());
    auto conn = db::SqliteConnection::open(paths.app_db_path());
    if (!conn) return tl::unexpected(AppError(conn.error()));
    if (auto table = app_db::create_settings_table_until_migrations(**conn); !table) {
        return tl::unexpected(table.error());
    }
    offline::load_from_settings(**conn);
    return std::shared_ptr<AppState>(new AppState(std::move(paths), std::move(*conn)));
}

std::optional<std::int64_t> AppState::active_profile_id() const {
    std::shared_lock lock(active_profile_mutex_);
    return active_profile_;
}

}  // namespace larkspin
