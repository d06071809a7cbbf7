#include "core/plugins/enricher_host.hpp"

namespace larkspin::plugins {

tl::expected<std::vector<std::string>, std::string> NoPluginsHost::enabled_plugins(
    std::string_view /*world*/, std::optional<std::string_view> /*function*/) {
    return std::vector<std::string>{};
}

tl::expected<std::string, PluginCallError> NoPluginsHost::call_enricher(const EnricherRequest& request) {
    return tl::unexpected(PluginCallError{PluginCallError::Kind::Load, "plug-in not installed: " + request.plugin_id});
}

}  // namespace larkspin::plugins
