/*
 * Measures disk use in two steps: usage_categories turns the state's paths into a list of folders
 * with counting rules, and measure_all walks that list and adds up the sizes. The second step
 * needs nothing but the list. Categories whose source is unknown, such as those of the profile
 * when none is active, are left out of the list rather than reported as zero.
 */
#include "app/maintenance/disk_usage.hpp"

#include <system_error>

#include "app/maintenance/backup_config.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/disk_usage_files.hpp"
#include "app/storage/measure.hpp"

namespace larkspin::maintenance {

namespace fs = std::filesystem;

namespace {

using Accept = std::function<bool(const fs::path&)>;

// The data root, then each real folder in its "profiles" folder in listing order
// (links skipped); the data root alone when that folder cannot be listed.
std::vector<fs::path> database_folders(const AppPaths& paths) {
    std::vector<fs::path> folders{paths.data_root()};
    std::error_code ec;
    fs::directory_iterator it(paths.profiles_dir(), ec);
    // ec covers both opening and advancing, so a failure at either point ends the loop and the
    // folders gathered so far are returned.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps one unreadable entry from ending the whole listing.
        std::error_code entry_ec;
        const auto status = it->symlink_status(entry_ec);
        if (!entry_ec && fs::is_directory(status)) folders.push_back(it->path());
    }
    return folders;
}

// None when the backup settings cannot be read, which drops the "backups" category from the list.
std::optional<fs::path> backup_folder(const AppState& state) {
    auto config = backup::read_config(state);
    if (!config) return std::nullopt;
    return backup::target_folder(*config);
}

UsageCategory all_files(std::string id, std::vector<fs::path> folders, bool rebuildable) {
    return UsageCategory{std::move(id), std::move(folders), {}, true, rebuildable};
}

// Not recursive: the data root holds the "profiles" folder, whose folders database_folders lists
// as well, so entering sub-folders from the root would count a profile's database twice.
UsageCategory flat(std::string id, std::vector<fs::path> folders, Accept accept) {
    return UsageCategory{std::move(id), std::move(folders), std::move(accept), false, false};
}

}  // namespace

std::vector<UsageCategory> usage_categories(const AppState& state, const std::optional<fs::path>& log_folder) {
    const AppPaths paths = state.paths();
    const auto profile = state.active_profile_id();  // no lease is kept
    const auto backups = backup_folder(state);
    const auto plugins = paths.plugin_paths();
    const auto databases = database_folders(paths);

    std::vector<UsageCategory> out;
    // Dereferences the profile id, so it may be called only where `profile` is set.
    const auto pcd = [&](std::string_view folder) { return paths.profile_cache_dir(*profile) / folder; };
    if (profile) out.push_back(all_files("artwork", {pcd("artwork")}, false));
    out.push_back(all_files("metadataArtwork", {paths.metadata_artwork_dir()}, false));
    out.push_back(all_files("motionCache", {paths.motion_cache_dir()}, true));
    out.push_back(all_files("canvasCache", {paths.canvas_cache_dir()}, true));
    if (profile) {
        out.push_back(all_files("remoteArtwork", {pcd("remote-artwork")}, true));
        out.push_back(all_files("remoteStream", {pcd("remote-stream")}, true));
        out.push_back(all_files("remoteDownloads", {paths.remote_downloads_dir(*profile)}, false));
        out.push_back(all_files("podcastDownloads", {pcd("podcast-downloads")}, false));
        out.push_back(all_files("manualMedia", {paths.profile_motion_dir(*profile), paths.profile_canvas_dir(*profile)},
                                false));
    }
    out.push_back(flat("databases", databases, storage::disk_usage::is_database_file));
    out.push_back(flat("databaseSnapshots", databases, storage::disk_usage::is_database_snapshot));
    if (backups) out.push_back(flat("backups", {*backups}, storage::disk_usage::is_backup_archive));
    if (log_folder) out.push_back(all_files("logs", {*log_folder}, false));
    out.push_back(all_files("plugins", {plugins.plugins, plugins.plugin_data}, false));
    return out;
}

DiskUsage measure_all(const std::vector<UsageCategory>& categories) {
    DiskUsage usage;
    storage::FolderSize all;
    for (const auto& category : categories) {
        storage::FolderSize sum;
        for (const auto& folder : category.folders)
            storage::add_folder_size(sum, storage::folder_size(folder, category.recursive, category.accept));
        usage.entries.push_back({category.id, sum.bytes, sum.files, category.rebuildable, !sum.complete});
        // Categories of 300 and 200 bytes give a total of 500; a file that two categories accept
        // would enter it twice.
        storage::add_folder_size(all, sum);
    }
    usage.total_bytes = all.bytes;
    return usage;
}

}  // namespace larkspin::maintenance
