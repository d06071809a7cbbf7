#pragma once
// The one plug-in runtime of the process, built at start-up over the plug-in
// services, the value seal and the epoch that the start-up ticker advances.
#include <atomic>
#include <cstdint>
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"

namespace larkspin::credential_store {
class ValueSeal;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::plugins {
struct PluginServices;
}
namespace larkspin::plugins::host {
class PluginHost;
}

namespace larkspin::startup {

// The PluginHost over the layout in effect, the application pool and the time base
// `epoch` (the one the state carries, which the start-up ticker advances). Fails
// with "plugin runtime init: " and the runtime's error, which ends the start.
tl::expected<std::shared_ptr<plugins::host::PluginHost>, AppError> build_plugin_host(
    const AppPaths& paths, std::shared_ptr<db::Pool> app_pool, std::shared_ptr<const std::atomic<std::uint64_t>> epoch,
    std::shared_ptr<plugins::PluginServices> services, std::shared_ptr<credential_store::ValueSeal> seal);

// Puts the built PluginHost into the managed state, and the enricher calls over it.
void manage_plugin_host(const framework::AppHandle& app, const std::shared_ptr<plugins::host::PluginHost>& host);

}  // namespace larkspin::startup
