/*
 * Builds the plug-in runtime from the parts start-up passes in, then registers it. The two steps
 * are separate calls: build_plugin_host touches no managed state, so a failed creation registers
 * nothing, and manage_plugin_host takes the finished host.
 */
#include "app/startup/plugin_host_setup.hpp"

#include "app/plugins/folders.hpp"
#include "app/plugins/host/plugin_host.hpp"
#include "app/preferences/offline.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

tl::expected<std::shared_ptr<plugins::host::PluginHost>, AppError> build_plugin_host(
    const AppPaths& paths, std::shared_ptr<db::Pool> app_pool, std::shared_ptr<const std::atomic<std::uint64_t>> epoch,
    std::shared_ptr<plugins::PluginServices> services, std::shared_ptr<credential_store::ValueSeal> seal) {
    // Offline mode and epoch are passed as callables, so each call reads the value of that moment,
    // not the one at start-up. The relaxed load yields the counter alone and orders no other
    // memory.
    plugins::host::PluginHostSetup setup{
        .limits = plugins::host::kPluginLimits,
        .offline = [] { return offline::is_offline(); },
        .epoch = [epoch = std::move(epoch)] { return epoch->load(std::memory_order_relaxed); },
        .services = std::move(services),
        .seal = std::move(seal),
        .folders = plugins::folders_of(paths),
        .app_pool = std::move(app_pool),
    };
    auto host = plugins::host::PluginHost::create(std::move(setup));
    if (!host) return tl::unexpected(AppError::other("plugin runtime init: " + host.error().to_string()));
    return std::move(*host);
}

void manage_plugin_host(const framework::AppHandle& app, const std::shared_ptr<plugins::host::PluginHost>& host) {
    app.state->manage(host);
    // Shares the host registered above instead of creating a second one.
    app.state->manage(std::make_shared<plugins::EnricherCalls>(host));
}

}  // namespace larkspin::startup
