/*
 * Builds the two download caches, which differ only in their folder and their on/off setting and
 * use the same byte budget constant.
 */
#include "app/library/media/remote_media.hpp"

#include <memory>

#include "app/library/media/media_cache_settings.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::library {

namespace {

RemoteMediaCache cache_in(std::filesystem::path folder, std::shared_ptr<db::Pool> app_pool,
                          bool (*enabled)(db::Pool&)) {
    // Both closures own what they need, so the value holds no reference to the AppState. The
    // setting is read on each call of enabled, not once here.
    return RemoteMediaCache{
        [app_pool, enabled] { return enabled(*app_pool); },
        [folder = std::move(folder)](std::string_view url) {
            return motion_cache::download_to_cache(folder, url, motion_cache::kCacheBudgetBytes);
        }};
}

}  // namespace

RemoteMediaCache canvas_download_cache(const AppState& state) {
    return cache_in(state.paths().canvas_cache_dir(), state.app_pool_handle(), &canvas::cache_enabled);
}

RemoteMediaCache motion_download_cache(const AppState& state) {
    return cache_in(state.paths().motion_cache_dir(), state.app_pool_handle(), &motion_artwork::cache_enabled);
}

}  // namespace larkspin::library
