#include "core/plugins/component_path.hpp"

#include <string>

#include "core/io/plugin_paths.hpp"

namespace larkspin::plugins {

tl::expected<std::filesystem::path, PluginLoadError> component_path(const PluginFolders& folders,
                                                                     std::string_view id) {
    auto dir = plugin_paths::plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    if (!dir) return tl::unexpected(PluginLoadError{PluginLoadError::InvalidId{std::move(dir.error())}});
    return *dir / kComponentFileName;
}

}  // namespace larkspin::plugins
