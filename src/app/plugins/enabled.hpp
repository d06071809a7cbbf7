#pragma once
// Whether a plug-in is switched on: one row "plugin.<id>.enabled" of the
// application settings. No row is on; "true" and "1" are on, anything else off.
// Blocking (SQLite).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/plugins/component_path.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins {

// "plugin." + id + ".enabled".
std::string enabled_setting_key(std::string_view id);

namespace manage {

tl::expected<bool, AppError> plugin_enabled(db::Pool& app_pool, std::string_view id);

// Writes "true" or "false" (value type "bool", updated now).
tl::expected<void, AppError> store_plugin_enabled(db::Pool& app_pool, std::string_view id, bool enabled);

}  // namespace manage

// The enabled, installed plug-ins of `world` that offer `capability` (any, when
// none is given), in discovery order: the built-in folder's, then the user's.
tl::expected<std::vector<std::string>, AppError> enabled_plugins(db::Pool& app_pool, const PluginFolders& folders,
                                                                 std::string_view world,
                                                                 std::optional<std::string_view> capability);

}  // namespace larkspin::plugins
