#pragma once
// Building the application state at start-up, in its fixed order: the data root,
// "app.db", the cache root in effect, the base folders, a pending cache cleanup,
// the offline and Musixmatch switches, the plug-in runtime, the shared objects and
// worker threads, and finally the active profile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::state {

// Builds the plug-in runtime (which lives above this module) over the layout in
// effect, the application pool and the time base the state will carry; keeps what
// it built itself. Its error ends start-up as it is.
using PluginRuntimeBuild = std::function<tl::expected<void, AppError>(
    const AppPaths& paths, const std::shared_ptr<db::Pool>& app_pool,
    std::shared_ptr<const std::atomic<std::uint64_t>> plugin_epoch)>;

// `paths` is the layout as resolved, cache root at the data root. The plug-in
// runtime is built after the offline switch is read and before the shared objects
// and the active profile; without `build_plugin_runtime` none is built. Every
// error is fatal to start-up; whatever was built is dropped with it. Blocking.
tl::expected<std::shared_ptr<AppState>, AppError> app_state_init(const AppPaths& paths,
                                                                 const PluginRuntimeBuild& build_plugin_runtime = {});

}  // namespace larkspin::state
