#include "core/plugins/plugin_info.hpp"

#include <utility>

#include "core/io/plugin_paths.hpp"

namespace larkspin::plugins::manage {

PluginInfo plugin_info(PluginManifest manifest, bool enabled, const std::optional<PluginFailure>& failure) {
    PluginInfo info;
    info.bundled = manifest.id == plugin_paths::kBuiltInPluginId;
    info.id = std::move(manifest.id);
    info.name = std::move(manifest.name);
    info.version = std::move(manifest.version);
    info.author = std::move(manifest.author);
    info.world = std::move(manifest.world);
    info.description = std::move(manifest.description);
    info.homepage = std::move(manifest.homepage);
    info.license = std::move(manifest.license);
    info.provides = std::move(manifest.provides);
    info.permissions = std::move(manifest.permissions);
    info.assets.reserve(manifest.assets.size());
    for (PluginManifestAsset& asset : manifest.assets) {
        info.assets.push_back({std::move(asset.filename), std::move(asset.description)});
    }
    info.has_options = !manifest.options.empty();
    info.enabled = enabled;
    info.failure = failure;
    return info;
}

}  // namespace larkspin::plugins::manage
