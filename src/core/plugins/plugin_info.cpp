/*
 * Builds the screen record by moving fields out of a manifest received by value, so a caller that
 * hands over its manifest with std::move avoids copying the strings.
 */
#include "core/plugins/plugin_info.hpp"

#include <utility>

#include "core/io/plugin_paths.hpp"

namespace larkspin::plugins::manage {

InstalledPlugin plugin_info(Manifest manifest, bool enabled, const std::optional<PluginFailure>& failure) {
    InstalledPlugin info;
    PluginMetadata& plugin = manifest.plugin;
    // Has to come before the id is moved out on the next line, since a moved-from string has no
    // guaranteed content.
    info.bundled = plugin_paths::is_builtin(plugin.id);
    info.id = std::move(plugin.id);
    info.name = std::move(plugin.name);
    info.version = std::move(plugin.version);
    info.author = std::move(plugin.author);
    info.world = std::move(plugin.world);
    info.description = std::move(plugin.description);
    info.homepage = std::move(plugin.homepage);
    info.license = std::move(plugin.license);
    info.provides = std::move(plugin.provides);
    info.permissions = std::move(manifest.permissions);
    info.assets.reserve(manifest.assets.size());
    for (AssetDecl& asset : manifest.assets) {
        info.assets.push_back({std::move(asset.filename), std::move(asset.description)});
    }
    // The option list is not moved anywhere, so its emptiness can still be read here.
    info.has_options = !manifest.options.empty();
    info.enabled = enabled;
    info.failure = failure;
    return info;
}

}  // namespace larkspin::plugins::manage
