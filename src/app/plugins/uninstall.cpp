/*
 * Uninstalls a plug-in in two stages. prepare_uninstall checks the id and settles both folder
 * paths at once, then returns a closure that does the removal when it is run under the plug-in's
 * lock; uninstall_plugin joins the two for a caller that can wait. The closure checks the
 * manifest, stops a URL stream, and deletes the plug-in folder, the data folder and the enabled
 * setting in that order, ending at the first deletion that fails.
 */
#include "app/plugins/uninstall.hpp"

#include <fmt/format.h>

#include <system_error>

#include "app/base/shell.hpp"
#include "app/plugins/discovery.hpp"
#include "app/plugins/enabled.hpp"
#include "app/plugins/plugin_id.hpp"
#include "app/preferences/app_settings.hpp"
#include "core/io/plugin_paths.hpp"
#include "core/logging/log.hpp"

namespace larkspin::plugins {

namespace fs = std::filesystem;

namespace {

// A missing manifest lets the removal finish what an earlier one left; any
// other state of it (unreadable, invalid, another id) stops it.
bool folder_is_plugins(const fs::path& manifest_file, std::string_view id) {
    auto manifest = Manifest::load(manifest_file);
    // A manifest that loads decides by its id alone, so a folder holding another plug-in's
    // manifest is never deleted.
    if (manifest) return manifest->plugin.id == id;
    const auto* io = std::get_if<ManifestError::Io>(&manifest.error().value);
    return io && io->error.code == std::errc::no_such_file_or_directory;
}

tl::expected<void, AppError> remove_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    // A folder that is already gone counts as removed, so a repeated uninstallation gets past a
    // step that an earlier one finished.
    if (ec && ec != std::errc::no_such_file_or_directory) return tl::unexpected(AppError(IoError::from(ec)));
    return {};
}

}  // namespace

Prepared<void> prepare_uninstall(PluginServices& services, db::Pool& app_pool, const PluginFolders& folders,
                                 std::string_view id, StreamStop player) {
    using manage::kManageLogTarget;
    if (auto valid = validate_plugin_id(id); !valid) return tl::unexpected(valid.error());
    // Tested before any path is worked out, so a bundled plug-in gets the hint to disable it and
    // no removal is ever prepared for it.
    if (plugin_paths::is_builtin(id)) {
        return tl::unexpected(AppError::other(
            fmt::format("plugin {} is bundled with Larkspin and cannot be uninstalled (disable it instead)", id)));
    }
    auto folder = plugin_paths::plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    auto data = plugin_paths::data_dir(folders, id);
    if (!folder || !data) return tl::unexpected(AppError::other("invalid plugin id: " + std::string(id)));

    // The closure may run after this call has returned, so it owns copies of the id, the paths and
    // the player. The services and the pool are held by reference and must outlive it.
    return [&services, &app_pool, id = std::string(id), folder = *folder, data = *data,
            player = std::move(player)]() -> tl::expected<void, AppError> {
        // Looked at here and not during preparation, because the folder may change while the
        // caller waits for the lock.
        if (!folder_is_plugins(folder / kManifestFileName, id)) {
            return tl::unexpected(AppError::other("plugin manifest present but id mismatch (or corrupt): " + id));
        }
        // An empty url_stream_playing skips the stop. When it is set, stop must be set too, since
        // it is called without a test.
        if (player.url_stream_playing && player.url_stream_playing()) {
            log::info(kManageLogTarget, "stopping active URL stream before uninstall", {{"plugin_id", id}});
            // A failed stop is only logged; the removal goes on.
            if (auto stopped = player.stop(); !stopped) {
                log::warn(kManageLogTarget, "failed to stop engine; proceeding with uninstall",
                          {{"plugin_id", id}, {"e", stopped.error()}});
            }
        }
        if (auto removed = remove_folder(folder); !removed) return removed;
        // If this fails the manifest has already gone with the first folder. A second attempt
        // still passes folder_is_plugins, which accepts a missing manifest, and carries on from
        // here.
        if (auto removed = remove_folder(data); !removed) return removed;
        if (auto deleted = preferences::delete_app_setting(app_pool, enabled_setting_key(id)); !deleted) return deleted;
        services.load_failures.clear(id);
        log::info(kManageLogTarget, "plugin uninstalled", {{"plugin_id", id}});
        return {};
    };
}

tl::expected<void, AppError> uninstall_plugin(PluginServices& services, db::Pool& app_pool,
                                              const PluginFolders& folders, std::string_view id,
                                              const StreamStop& player) {
    return run_locked(services.locks, id, prepare_uninstall(services, app_pool, folders, id, player));
}

tl::expected<void, AppError> open_plugins_folder(const PluginFolders& folders) {
    std::error_code ec;
    // A folder that already exists leaves ec clear, so only a real failure to create it is
    // reported.
    fs::create_directories(folders.plugins_dir, ec);
    if (ec) return tl::unexpected(AppError::other(fmt::format("create {}: {}", folders.plugins_dir.string(), ec.message())));
    if (auto opened = shell::open_path(folders.plugins_dir); !opened) {
        return tl::unexpected(AppError::other("open_path: " + opened.error()));
    }
    return {};
}

}  // namespace larkspin::plugins
