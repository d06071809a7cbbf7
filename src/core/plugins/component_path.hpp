#pragma once
// Where a plug-in's component file is. Plug-ins live in folders named after their
// ids; the one plug-in that comes with the program is found in the program's own
// plug-in folder when there is one.
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "core/plugins/load_error.hpp"

namespace larkspin::plugins {

struct PluginFolders {
    std::filesystem::path plugins_dir;                // the user's installed plug-ins
    std::optional<std::filesystem::path> bundled_dir; // the plug-ins that come with the program, when configured
    std::filesystem::path plugin_data_dir;            // one data folder per plug-in id
};

// The component file's name inside a plug-in folder.
inline constexpr std::string_view kComponentFileName = "plugin.wasm";

}  // namespace larkspin::plugins

namespace larkspin::plugin_paths {

// The plug-in's folder joined with "plugin.wasm". An id that is not exactly one plain
// path component fails with InvalidId, so an id can never reach outside its folder.
// Touches no file.
tl::expected<std::filesystem::path, plugins::PluginError> wasm_path(const plugins::PluginFolders& folders,
                                                                        std::string_view id);
// The plug-in's folder joined with "manifest.toml", by the same rule.
tl::expected<std::filesystem::path, plugins::PluginError> manifest_path(const plugins::PluginFolders& folders,
                                                                            std::string_view id);
// The plug-in's data folder: `plugin_data_dir`/`id` for every id, the built-in
// one included; the same rule on the id.
tl::expected<std::filesystem::path, plugins::PluginError> data_dir(const plugins::PluginFolders& folders,
                                                                       std::string_view id);

}  // namespace larkspin::plugin_paths
