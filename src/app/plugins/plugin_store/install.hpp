#pragma once
// Installing (or replacing) one plug-in from the registry: the registry entry,
// the download from its sources without any lock, then the archive's checks and
// the move into place under the plug-in's lock. Blocking: the command runs it on
// the blocking pool.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/plugins/component_path.hpp"

namespace larkspin::plugin_store {

// Everything before the lock: the id rule, the registry entry, the download.
// Answers the step that puts the archive in place under the lock.
plugins::Prepared<void> prepare_install_from_registry(plugins::PluginServices& services,
                                                      const plugins::PluginFolders& folders, std::string_view id,
                                                      std::string_view app_version);

// The same install, waiting for the lock on this thread.
tl::expected<void, AppError> install_plugin_from_registry(plugins::PluginServices& services,
                                                          const plugins::PluginFolders& folders, std::string_view id,
                                                          std::string_view app_version);

}  // namespace larkspin::plugin_store
