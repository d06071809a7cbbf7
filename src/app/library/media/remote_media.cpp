#include "app/library/media/remote_media.hpp"

#include "app/state/app_state.hpp"

namespace larkspin::library {

namespace {

RemoteMediaCache pending_cache() {
    return RemoteMediaCache{
        [] { return false; },
        [](std::string_view) -> tl::expected<std::filesystem::path, motion_cache::MediaCacheError> {
            return tl::unexpected(motion_cache::MediaCacheError{motion_cache::MediaCacheError::Kind::Failed,
                                                                "no download cache"});
        }};
}

}  // namespace

RemoteMediaCache canvas_download_cache(const AppState& /*state*/) { return pending_cache(); }
RemoteMediaCache motion_download_cache(const AppState& /*state*/) { return pending_cache(); }

}  // namespace larkspin::library
