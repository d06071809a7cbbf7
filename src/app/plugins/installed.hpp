#pragma once
// The installed plug-ins as the plug-in screens list them, and switching one on
// and off. Blocking (file I/O, SQLite): the commands run these on the blocking
// pool.
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/plugins/plugin_info.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins {

// Every installed plug-in with its enabled state and its last known failure
// (the recorded load failure, else the quick check of its component), sorted by
// name without regard to case; equal names keep their discovery order.
tl::expected<std::vector<InstalledPlugin>, AppError> list_installed_plugins(PluginServices& services, db::Pool& app_pool,
                                                                       const PluginFolders& folders);

// The same record for one id where the folder rule puts it; none when no
// plug-in of that id is installed there (also for ids outside the id rule).
tl::expected<std::optional<InstalledPlugin>, AppError> get_plugin_info(PluginServices& services, db::Pool& app_pool,
                                                                  const PluginFolders& folders, std::string_view id);

// Stores the switch under the plug-in's lock, after checking that the plug-in
// is installed under that id. The id rule comes before the lock; the answer is
// the switch to run under it.
Prepared<void> prepare_set_plugin_enabled(db::Pool& app_pool, const PluginFolders& folders, std::string_view id,
                                          bool enabled);

// The same switch, waiting for the lock on this thread.
tl::expected<void, AppError> set_plugin_enabled(PluginServices& services, db::Pool& app_pool,
                                                const PluginFolders& folders, std::string_view id, bool enabled);

}  // namespace larkspin::plugins
