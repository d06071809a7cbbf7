#include "app/plugins/source/enabled_guard.hpp"

#include <string>

#include "app/plugins/enabled.hpp"
#include "app/plugins/plugin_id.hpp"

namespace larkspin::plugins::source {

tl::expected<HeldPluginLock, AppError> lock_enabled_plugin(PluginServices& services, db::Pool& app_pool,
                                                           std::string_view plugin_id) {
    if (auto valid = validate_plugin_id(plugin_id); !valid) return tl::unexpected(valid.error());
    auto held = std::make_unique<PluginLocks::Guard>(services.locks.lock_host(plugin_id));
    if (auto enabled = refuse_disabled(app_pool, plugin_id); !enabled) return tl::unexpected(enabled.error());
    return held;
}

tl::expected<void, AppError> refuse_disabled(db::Pool& app_pool, std::string_view plugin_id) {
    auto enabled = manage::plugin_enabled(app_pool, plugin_id);
    if (!enabled) return tl::unexpected(enabled.error());
    if (!*enabled) return tl::unexpected(AppError::other("plugin disabled: " + std::string(plugin_id)));
    return {};
}

}  // namespace larkspin::plugins::source
