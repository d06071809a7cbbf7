/*
 * Deletes the data tree's copies of the plug-ins listed here, but only after checking that the
 * installation's own folder can be opened, so that a plug-in is not lost from both places. The
 * work runs through a blocking task, and the caller waits for its result.
 */
#include "app/state/plugin_leftovers.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/base/paths.hpp"
#include "core/base/blocking_task.hpp"
#include "core/io/plugin_paths.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLeftoverLogTarget = "larkspin::state";
// The plug-ins the installation ships, whose copies older versions made.
constexpr std::string_view kShippedPluginIds[] = {plugin_paths::kBuiltInPluginId};

// Opening the listing is the whole test: a missing path, a plain file or a denied folder sets the
// error, while an empty folder passes.
bool readable_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator listing(folder, ec);
    return !ec;
}

tl::expected<void, AppError> remove_copy(const fs::path& plugins_dir, std::string_view id) {
    const fs::path copy = plugins_dir / std::string(id);
    std::error_code ec;
    // The count includes the folder itself, so one holding three files gives 4, and 0 means there
    // was nothing to remove or log.
    const auto removed = fs::remove_all(copy, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return tl::unexpected(AppError(IoError::from(ec, copy.string())));
    if (!ec && removed > 0)
        log::info(kLeftoverLogTarget, "removed pre-1.5.1 bundled plugin leftover", {{"plugin_id", std::string(id)}});
    return {};
}

tl::expected<void, AppError> remove_leftovers(const AppPaths& paths) {
    const auto folders = paths.plugin_paths();
    if (!folders.builtin || !readable_folder(*folders.builtin)) {
        log::warn(kLeftoverLogTarget, "bundled plugins resource dir unavailable; preserving app-data bundled plugin fallback",
                  {{"path", folders.builtin ? folders.builtin->string() : std::string()}});
        return {};
    }
    for (const auto id : kShippedPluginIds) {
        if (auto removed = remove_copy(folders.plugins, id); !removed) return removed;
    }
    return {};
}

}  // namespace

tl::expected<void, AppError> cleanup_plugin_leftovers(const AppPaths& paths) {
    auto joined = base::run_blocking_task([&] { return remove_leftovers(paths); });
    // Two layers of failure: this one is the task itself failing, while the inner result carries
    // the removal's own error.
    if (!joined) return tl::unexpected(AppError::other("bundled plugin cleanup join: " + joined.error()));
    return *joined;
}

}  // namespace larkspin::state
