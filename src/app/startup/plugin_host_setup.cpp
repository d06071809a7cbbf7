#include "app/startup/plugin_host_setup.hpp"

#include "app/plugins/folders.hpp"
#include "app/plugins/host/plugin_host.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

tl::expected<void, AppError> install_plugin_host(const framework::AppHandle& app,
                                                 const std::shared_ptr<AppState>& state,
                                                 std::shared_ptr<plugins::PluginServices> services,
                                                 std::shared_ptr<credential_store::ValueSeal> seal) {
    // The engine reads the counter that the start-up ticker advances, and keeps
    // the state that holds it alive for as long as the host lives.
    const std::shared_ptr<const std::atomic<std::uint64_t>> epoch(state, &state->plugin_epoch());
    plugins::host::PluginHostSetup setup{
        .limits = plugins::host::kPluginLimits,
        .offline = [] { return offline::is_offline(); },
        .epoch = [epoch] { return epoch->load(std::memory_order_relaxed); },
        .services = std::move(services),
        .seal = std::move(seal),
        .folders = plugins::folders_of(state->paths()),
        .app_pool = state->app_pool_handle(),
    };
    auto host = plugins::host::PluginHost::create(std::move(setup));
    if (!host) return tl::unexpected(AppError::other("plugin runtime init: " + host.error().to_string()));
    app.state->manage(*host);
    app.state->manage(std::make_shared<plugins::EnricherCalls>(*host));
    return {};
}

}  // namespace larkspin::startup
