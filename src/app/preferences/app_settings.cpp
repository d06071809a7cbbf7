/*
 * Thin wrappers that run one statement each on the application settings and turn a database error
 * into an AppError. They keep no state and can be called in any order.
 */
#include "app/preferences/app_settings.hpp"

#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"

namespace larkspin::preferences {

tl::expected<std::optional<std::string>, AppError> read_app_setting(db::Pool& app_pool, std::string_view key) {
    // Two layers come back: the outer one says whether the read worked, the inner one whether a
    // row exists, so a missing key is not an error.
    auto value = stored_text(app_pool, SettingScope::App, key);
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
    auto done = delete_stored(app_pool, SettingScope::App, key);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

}  // namespace larkspin::preferences
