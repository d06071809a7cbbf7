#pragma once
// What the cache commands show and do for the two download caches of videos:
// the canvas cache (AppPaths::canvas_cache_dir) and the motion-cover cache
// (AppPaths::motion_cache_dir, whose playback copies lie in its "linux-playback"
// sub-folder). Nothing here locks against a running download: a partial file met
// by a clear goes like any other, a video moved into place after it stays.
// Blocking (SQLite and file-system walks): run on the blocking pool.
#include <cstdint>

#include "core/wire/describe.hpp"

namespace larkspin {
class AppPaths;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::library::media_cache {

enum class MediaCache { Canvas, Motion };

struct MediaCacheInfo {
    bool enabled = false;         // the cache's setting as its reader reads it
    std::uint64_t size_bytes = 0;  // videos and partial files of the cache folder itself
    std::uint64_t file_count = 0;  // videos only
};

constexpr auto describe(wire::Tag<MediaCacheInfo>) {
    using T = MediaCacheInfo;
    return wire::record<T>("MediaCacheInfo", wire::field("enabled", &T::enabled),
                           wire::field("sizeBytes", &T::size_bytes), wire::field("fileCount", &T::file_count));
}

// The setting and the measure of the cache folder (0 and 0, and no folder
// made, when it does not exist).
MediaCacheInfo cache_info(db::Pool& app_pool, const AppPaths& paths, MediaCache cache);

// Deletes the cache's videos and partial files; for the motion cache also those
// of its "linux-playback" sub-folder. Other files stay; nothing else is entered.
void clear_cache(const AppPaths& paths, MediaCache cache);

}  // namespace larkspin::library::media_cache
