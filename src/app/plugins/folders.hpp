#pragma once
// The application's plug-in folders in the terms of the plug-in records.
#include "app/base/paths.hpp"
#include "core/plugins/component_path.hpp"

namespace larkspin::plugins {

inline PluginFolders folders_of(const PluginPaths& paths) {
    return PluginFolders{paths.plugins, paths.builtin, paths.plugin_data};
}

inline PluginFolders folders_of(const AppPaths& paths) { return folders_of(paths.plugin_paths()); }

}  // namespace larkspin::plugins
