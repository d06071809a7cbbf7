#include "core/plugins/component_path.hpp"

#include <string>

#include "core/io/plugin_paths.hpp"
#include "core/plugins/manifest.hpp"

namespace larkspin::plugins {

tl::expected<std::filesystem::path, PluginLoadError> component_path(const PluginFolders& folders,
                                                                     std::string_view id) {
    auto dir = plugin_paths::plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    if (!dir) return tl::unexpected(PluginLoadError{PluginLoadError::InvalidId{std::move(dir.error())}});
    return *dir / kComponentFileName;
}

tl::expected<std::filesystem::path, PluginLoadError> manifest_path(const PluginFolders& folders, std::string_view id) {
    auto dir = plugin_paths::plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    if (!dir) return tl::unexpected(PluginLoadError{PluginLoadError::InvalidId{std::move(dir.error())}});
    return *dir / kManifestFileName;
}

tl::expected<std::filesystem::path, PluginLoadError> data_dir(const PluginFolders& folders, std::string_view id) {
    // The same one-component check, without the built-in folder.
    auto dir = plugin_paths::plugin_dir(folders.plugin_data_dir, std::nullopt, id);
    if (!dir) return tl::unexpected(PluginLoadError{PluginLoadError::InvalidId{std::move(dir.error())}});
    return *dir;
}

}  // namespace larkspin::plugins
