#pragma once
// The download cache that the canvas and motion-cover lookups keep plug-in
// videos in: whether the user switched it on, and the download of one URL into
// its folder. The lookups take it as a value so that the cache they use is the
// one the command chose.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <tl/expected.hpp>

#include "core/artwork/motion_cache/download.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

struct RemoteMediaCache {
    // The cache's setting. Blocking.
    std::function<bool()> enabled;
    // The local copy of a safe remote URL, or why there is none. Blocking.
    std::function<tl::expected<std::filesystem::path, motion_cache::MediaCacheError>(std::string_view url)> download;
};

// The canvas cache ("canvas_cache") and the motion cache ("motion_cache") of the
// state's folder layout, each with its own setting and the lookups' budget.
RemoteMediaCache canvas_download_cache(const AppState& state);
RemoteMediaCache motion_download_cache(const AppState& state);

}  // namespace larkspin::library
