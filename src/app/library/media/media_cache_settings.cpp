#include "app/library/media/media_cache_settings.hpp"

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"

namespace larkspin::library {

namespace {

tl::expected<void, AppError> store_switch(db::Pool& app_pool, std::string_view key, bool enabled) {
    return preferences::upsert_app_setting(app_pool, key, enabled ? "true" : "false",
                                           preferences::SettingType::Bool);
}

}  // namespace

namespace canvas {

// A setting that cannot be read is off: a cache is only used when the user
// plainly asked for it.
bool cache_enabled(db::Pool& app_pool) {
    return preferences::read_switch(app_pool, preferences::setting::canvas_cache_enabled);
}

tl::expected<void, AppError> set_cache_enabled(db::Pool& app_pool, bool enabled) {
    return store_switch(app_pool, kCacheEnabledKey, enabled);
}

}  // namespace canvas

namespace motion_artwork {

bool cache_enabled(db::Pool& app_pool) {
    return preferences::read_switch(app_pool, preferences::setting::motion_cache_enabled);
}

tl::expected<void, AppError> set_cache_enabled(db::Pool& app_pool, bool enabled) {
    return store_switch(app_pool, kCacheEnabledKey, enabled);
}

}  // namespace motion_artwork

}  // namespace larkspin::library
