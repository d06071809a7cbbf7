/*
 * Turns a plug-in's enabled switch into a pass or an error, and a switch that can't be read stops
 * the call just as one that is off does.
 */
#include "app/plugins/source/enabled_guard.hpp"

#include <string>

#include "app/plugins/enabled.hpp"

namespace larkspin::plugins::source {

tl::expected<void, AppError> refuse_disabled(db::Pool& app_pool, std::string_view plugin_id) {
    auto enabled = manage::plugin_enabled(app_pool, plugin_id);
    if (!enabled) return tl::unexpected(enabled.error());
    if (!*enabled) return tl::unexpected(AppError::other("plugin disabled: " + std::string(plugin_id)));
    return {};
}

}  // namespace larkspin::plugins::source
