#pragma once
// The web view loads artwork only from folders in its asset scope. The compiled-in
// scope covers the data root; a cache root moved elsewhere needs its artwork and
// media cache folders added, at start and once a move to it is staged.
#include "app/base/paths.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::library_media {

// Nothing when the cache root is the data root. Otherwise allows the metadata
// artwork, motion cache and canvas cache folders and the root's "profiles"
// folder, each with everything below it; a folder that cannot be added is
// logged and the next one is tried.
void widen_asset_scope(const framework::AppHandle& app, const AppPaths& paths);

}  // namespace larkspin::library::library_media
