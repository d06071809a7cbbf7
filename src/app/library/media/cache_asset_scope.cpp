/*
 * Hands a fixed list of cache folders to allow_app_dir one by one, so that a refused folder costs
 * only its own artwork.
 */
#include "app/library/media/cache_asset_scope.hpp"

#include "app/library/media/asset_scope.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::library_media {

namespace {

constexpr std::string_view kCacheScopeLogTarget = "larkspin::commands::storage::cleanup";
constexpr std::string_view kProfilesFolder = "profiles";

}  // namespace

void widen_asset_scope(const framework::AppHandle& app, const AppPaths& paths) {
    // Paths compare by their spelling, not by the directory they lead to: one folder written in
    // two ways counts as two roots, and the loop below then runs.
    if (paths.cache_root() == paths.data_root()) return;
    const std::filesystem::path folders[] = {paths.metadata_artwork_dir(), paths.motion_cache_dir(),
                                             paths.canvas_cache_dir(), paths.cache_root() / kProfilesFolder};
    for (const auto& folder : folders) {
        auto allowed = allow_app_dir(app, folder);
        if (!allowed)
            log::error(kCacheScopeLogTarget,
                       "could not widen the asset scope to a cache directory; artwork stored there will not load",
                       {{"path", folder.string()}, {"e", allowed.error()}});
    }
}

}  // namespace larkspin::library::library_media
