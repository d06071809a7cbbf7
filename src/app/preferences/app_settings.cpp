#include "app/preferences/app_settings.hpp"

#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::preferences {

namespace {

constexpr std::string_view kSelect = "SELECT value FROM app_setting WHERE key = ?";
constexpr std::string_view kDelete = "DELETE FROM app_setting WHERE key = ?";

}  // namespace

tl::expected<std::optional<std::string>, AppError> read_app_setting(db::Pool& app_pool, std::string_view key) {
    auto value = db::optional_text(app_pool, kSelect, key);
    if (!value) return tl::unexpected(AppError(value.error()));
    return std::move(*value);
}

tl::expected<void, AppError> upsert_app_setting(db::Pool& app_pool, std::string_view key, std::string_view value,
                                                SettingType type) {
    auto done = db::upsert_app_setting(app_pool, key, value, type, clock::now_ms());
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<void, AppError> delete_app_setting(db::Pool& app_pool, std::string_view key) {
    auto done = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kDelete, key);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::preferences
