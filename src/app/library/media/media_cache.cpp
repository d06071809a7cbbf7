/*
 * Measures or empties one of the two video caches, picked by the MediaCache value. Both operations
 * get their folder from cache_folder, so what is measured is also what is cleared.
 */
#include "app/library/media/media_cache.hpp"

#include <filesystem>
#include <string_view>

#include "app/base/paths.hpp"
#include "app/library/media/media_cache_settings.hpp"
#include "core/artwork/motion_cache/cache_folder.hpp"

namespace larkspin::library::media_cache {

namespace {

// Where the motion cover's playback copies are kept, inside the motion cache.
constexpr std::string_view kMotionPlaybackFolder = "linux-playback";

const std::filesystem::path& cache_folder(const AppPaths& paths, MediaCache cache) {
    return cache == MediaCache::Canvas ? paths.canvas_cache_dir() : paths.motion_cache_dir();
}

}  // namespace

MediaCacheInfo cache_info(db::Pool& app_pool, const AppPaths& paths, MediaCache cache) {
    const bool enabled =
        cache == MediaCache::Canvas ? canvas::cache_enabled(app_pool) : motion_artwork::cache_enabled(app_pool);
    // The measure is taken whether or not the setting is on, so videos left from before a
    // switch-off still count.
    const auto stats = motion_cache::dir_stats(cache_folder(paths, cache));
    return MediaCacheInfo{enabled, stats.total_bytes, stats.video_count};
}

void clear_cache(const AppPaths& paths, MediaCache cache) {
    const auto& folder = cache_folder(paths, cache);
    motion_cache::clear_dir(folder);
    // Clearing the cache folder does not reach into sub-folders, so without this second call the
    // playback copies would stay behind.
    if (cache == MediaCache::Motion) motion_cache::clear_dir(folder / kMotionPlaybackFolder);
}

}  // namespace larkspin::library::media_cache
