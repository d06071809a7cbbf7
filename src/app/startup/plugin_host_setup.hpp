#pragma once
// The one plug-in runtime of the process, built at start-up over the plug-in
// services, the value seal and the epoch that the start-up ticker advances.
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::credential_store {
class ValueSeal;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::plugins {
struct PluginServices;
}

namespace larkspin::startup {

// Puts the PluginHost into the managed state, and the enricher calls over it.
// Fails with "plugin runtime init: " and the runtime's error, which ends the start.
tl::expected<void, AppError> install_plugin_host(const framework::AppHandle& app,
                                                 const std::shared_ptr<AppState>& state,
                                                 std::shared_ptr<plugins::PluginServices> services,
                                                 std::shared_ptr<credential_store::ValueSeal> seal);

}  // namespace larkspin::startup
