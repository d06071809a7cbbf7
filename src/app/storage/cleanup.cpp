#include "app/storage/cleanup.hpp"

#include <system_error>

#include "app/storage/location.hpp"
#include "app/storage/root.hpp"
#include "app/storage/sizes.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/text/path_relate.hpp"

namespace larkspin::storage::cleanup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCleanupLogTarget = "larkspin::commands::storage::cleanup";
constexpr std::string_view kProfileCacheFolders[] = {"artwork", "remote-artwork", "podcast-downloads",
                                                      "remote-stream"};

void forget_pending(db::Pool& app_pool) {
    if (auto cleared = root::write_app_setting(app_pool, root::kPendingCleanupKey, std::nullopt); !cleared) {
        log::warn(kCleanupLogTarget, "could not clear the pending cache-cleanup marker", {{"e", cleared.error().to_string()}});
    }
}

// The layout folders above a removed cache folder, as far as the removal left
// them empty; a folder that holds anything else (a profile's database) stays,
// and so does every folder above it.
void remove_emptied_parents(const LeftBehind& removed) {
    fs::path folder = removed.folder;
    for (int level = 0; level < removed.layout_parents; ++level) {
        folder = folder.parent_path();
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(folder, ec)) || ec) return;  // a link is never the layout's
        if (!fs::is_empty(folder, ec) || ec || !fs::remove(folder, ec) || ec) return;
    }
}

}  // namespace

bool owns_cache_folder(const fs::path& folder, const AppPaths& paths) {
    if (paths::relate(folder.native(), paths.data_root().native()) == paths::kSamePath) return true;
    std::error_code ec;
    if (fs::is_regular_file(folder / root::kMarkerName, ec)) return true;
    log::warn(kCleanupLogTarget, "refusing to remove cache directories under a folder Larkspin did not create",
              {{"path", folder.string()}});
    return false;
}

std::vector<LeftBehind> left_behind_list(const AppPaths& old_root, const std::vector<std::int64_t>& profile_ids) {
    std::vector<LeftBehind> list{
        {"metadata_artwork", old_root.metadata_artwork_dir()},
        {"motion_cache", old_root.motion_cache_dir()},
        {"canvas_cache", old_root.canvas_cache_dir()},
    };
    for (const auto id : profile_ids) {
        for (const auto folder : kProfileCacheFolders) {
            list.push_back({"profiles/" + std::to_string(id) + "/" + std::string(folder),
                            old_root.profile_cache_dir(id) / folder, 2});
        }
    }
    return list;
}

bool remove_moved_caches(const std::vector<LeftBehind>& entries) {
    bool all_removed = true;
    for (const auto& entry : entries) {
        std::error_code ec;
        // symlink_status: a link standing where a cache folder was is removed as a
        // link; its target is never walked. Nothing there means nothing to remove.
        const fs::file_status status = fs::symlink_status(entry.folder, ec);
        if (ec || !fs::exists(status)) continue;
        fs::remove_all(entry.folder, ec);
        if (ec) {
            log::warn(kCleanupLogTarget, "could not remove a cache directory left behind by a move",
                      {{"path", entry.folder.string()}, {"name", entry.name}, {"e", ec.message()}});
            all_removed = false;
            continue;
        }
        log::info(kCleanupLogTarget, "removed moved-from cache", {{"path", entry.folder.string()}, {"name", entry.name}});
        remove_emptied_parents(entry);
    }
    return all_removed;
}

void finish_pending_cleanup(db::Pool& app_pool, const AppPaths& paths) {
    const auto pending_text = root::read_app_setting(app_pool, root::kPendingCleanupKey);
    if (!pending_text) return;
    const fs::path pending(*pending_text);
    // The program uses that folder again: its caches are live, not leftovers.
    // Compared as folders: the same root written with a trailing "/" or through a
    // link is live too, and must not lose its caches.
    if (location::same_folder(pending, paths.cache_root())) return;

    if (!owns_cache_folder(pending, paths)) {
        forget_pending(app_pool);
        return;
    }

    // Without the profile ids the profile caches there cannot be listed: nothing
    // is removed, and the pending cleanup is kept so the next start lists them,
    // rather than forgotten with those caches still on the disk.
    const auto ids = sizes::profile_ids(app_pool);
    if (!ids || !remove_moved_caches(left_behind_list(paths.with_cache_root(pending), *ids))) {
        log::warn(kCleanupLogTarget, "keeping the cache-cleanup marker; the next startup will try the rest again");
        return;
    }

    if (!location::same_folder(pending, paths.data_root())) {
        std::error_code ec;
        fs::remove(pending / root::kMarkerName, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            log::warn(kCleanupLogTarget, "could not remove the ownership marker from the moved-from cache root",
                      {{"path", pending.string()}, {"e", ec.message()}});
        }
    }
    forget_pending(app_pool);
}

}  // namespace larkspin::storage::cleanup
