#include "app/library/media/media_cache_settings.hpp"

#include "app/preferences/app_settings.hpp"

namespace larkspin::library {

namespace {

// A setting that cannot be read is off: a cache is only used when the user
// plainly asked for it.
bool stored_switch(db::Pool& app_pool, std::string_view key) {
    const auto value = preferences::read_app_setting(app_pool, key);
    return value && *value && preferences::stored_switch_is_on(**value);
}

tl::expected<void, AppError> store_switch(db::Pool& app_pool, std::string_view key, bool enabled) {
    return preferences::upsert_app_setting(app_pool, key, enabled ? "true" : "false",
                                           preferences::SettingType::Bool);
}

}  // namespace

namespace canvas {

bool cache_enabled(db::Pool& app_pool) { return stored_switch(app_pool, kCacheEnabledKey); }

tl::expected<void, AppError> set_cache_enabled(db::Pool& app_pool, bool enabled) {
    return store_switch(app_pool, kCacheEnabledKey, enabled);
}

}  // namespace canvas

namespace motion_artwork {

bool cache_enabled(db::Pool& app_pool) { return stored_switch(app_pool, kCacheEnabledKey); }

tl::expected<void, AppError> set_cache_enabled(db::Pool& app_pool, bool enabled) {
    return store_switch(app_pool, kCacheEnabledKey, enabled);
}

}  // namespace motion_artwork

}  // namespace larkspin::library
