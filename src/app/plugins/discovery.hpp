#pragma once
// Which plug-ins are installed: a folder named after its id whose manifest
// reads, checks and names the same id. Nothing is cached; every question reads
// the folders again. Blocking (file I/O).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/plugins/component_path.hpp"
#include "core/plugins/manifest.hpp"

namespace larkspin::plugins::manage {

inline constexpr std::string_view kManageLogTarget = "larkspin_lib::commands::plugins::manage";

struct FoundPlugin {
    std::string id;  // the folder's name, equal to the manifest's id
    Manifest manifest;
};

// Every entry of `folder` with a good manifest of its own name, in the order
// the file system lists them. A folder that does not exist holds none; any other
// failure to list it is the io error. Entries whose manifest fails or names
// another id are skipped with a warning.
tl::expected<std::vector<FoundPlugin>, AppError> scan_plugin_folder(const std::filesystem::path& folder);

// The built-in folder's plug-ins (when one is set), then the user's; a user copy
// of a built-in id is dropped (with the shadowing warning when `warn_shadowed`).
tl::expected<std::vector<FoundPlugin>, AppError> discover_installed(const PluginFolders& folders, bool warn_shadowed);

// The manifest of the plug-in `id` where the folder rule puts it, when it reads
// and names that id; none otherwise (also for an id that is not one path part).
std::optional<Manifest> installed_manifest(const PluginFolders& folders, std::string_view id);

}  // namespace larkspin::plugins::manage
