#pragma once
// Whether downloaded canvas and motion-cover videos are kept in their caches
// (the folders AppPaths::canvas_cache_dir and AppPaths::motion_cache_dir), as
// application settings. Both caches are off until the user switches them on.
// The canvas and motion-cover lookups read these before they download anything.
// Blocking (SQLite): run them on a blocking worker.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::library {

namespace canvas {

inline constexpr std::string_view kCacheEnabledKey = preferences::setting::canvas_cache_enabled.key;

// On only for the stored values "1" and "true"; a missing row, any other text and
// a failed read are off.
bool cache_enabled(db::Pool& app_pool);
// Stores "true" or "false" (type "bool" for a new row). Fails with the database error.
tl::expected<void, AppError> set_cache_enabled(db::Pool& app_pool, bool enabled);

}  // namespace canvas

namespace motion_artwork {

inline constexpr std::string_view kCacheEnabledKey = preferences::setting::motion_cache_enabled.key;

// As canvas::cache_enabled, for the motion-cover cache.
bool cache_enabled(db::Pool& app_pool);
tl::expected<void, AppError> set_cache_enabled(db::Pool& app_pool, bool enabled);

}  // namespace motion_artwork

}  // namespace larkspin::library
