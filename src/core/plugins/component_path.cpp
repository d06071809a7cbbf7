/*
 * Turns a plug-in id into the path of its component file, manifest or data folder. Each function
 * leaves the check of the id to plugin_dir, passes a refusal on as InvalidId, and otherwise
 * extends or returns the folder it got.
 */
#include "core/plugins/component_path.hpp"

#include <string>

#include "core/io/plugin_paths.hpp"
#include "core/plugins/manifest.hpp"

namespace larkspin::plugin_paths {

using plugins::PluginFolders;
using plugins::PluginError;

tl::expected<std::filesystem::path, PluginError> wasm_path(const PluginFolders& folders, std::string_view id) {
    auto dir = plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    if (!dir) return tl::unexpected(PluginError{PluginError::InvalidId{std::move(dir.error())}});
    return *dir / plugins::kComponentFileName;
}

tl::expected<std::filesystem::path, PluginError> manifest_path(const PluginFolders& folders, std::string_view id) {
    auto dir = plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    if (!dir) return tl::unexpected(PluginError{PluginError::InvalidId{std::move(dir.error())}});
    return *dir / plugins::kManifestFileName;
}

tl::expected<std::filesystem::path, PluginError> data_dir(const PluginFolders& folders, std::string_view id) {
    // The same one-component check, without the built-in folder.
    auto dir = plugin_dir(folders.plugin_data_dir, std::nullopt, id);
    if (!dir) return tl::unexpected(PluginError{PluginError::InvalidId{std::move(dir.error())}});
    // Only the path is formed, and no file name is appended: the caller gets the folder itself.
    return *dir;
}

}  // namespace larkspin::plugin_paths
