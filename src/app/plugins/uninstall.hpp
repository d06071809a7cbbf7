#pragma once
// Removing an installed plug-in with its data folder and its enabled setting,
// after checking that the folder really is that plug-in's and stopping any
// stream played from an address. Blocking: the command runs it on the blocking
// pool.
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_services.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins {

// The player as the uninstallation sees it: whether what plays is a stream from
// an address (it may come from the plug-in), and the stop, which does not wait.
struct StreamStop {
    std::function<bool()> url_stream_playing;
    std::function<tl::expected<void, std::string>()> stop;
};

// The id rule and the folders before the lock; answers the removal to run
// under it.
Prepared<void> prepare_uninstall(PluginServices& services, db::Pool& app_pool, const PluginFolders& folders,
                                 std::string_view id, StreamStop player);

// The same uninstallation, waiting for the lock on this thread.
tl::expected<void, AppError> uninstall_plugin(PluginServices& services, db::Pool& app_pool,
                                              const PluginFolders& folders, std::string_view id,
                                              const StreamStop& player);

// Creates the user's plug-ins folder when needed and shows it in the file manager.
tl::expected<void, AppError> open_plugins_folder(const PluginFolders& folders);

}  // namespace larkspin::plugins
