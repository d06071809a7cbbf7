#pragma once
// The watcher's rescans over the running application: each scans the folder on
// the profile that is active when it starts, tells every window, and starts the
// library-wide follow-ups.
#include <functional>
#include <memory>

#include "app/watcher/watch_map.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::watcher {

// Starts an enrichment pass and returns at once. The enrichment engine sits
// above the watcher, so start-up hands it in.
using EnrichmentStarter = std::function<void(const framework::AppHandle&)>;

// `state` and `app` are held weakly: the watcher is itself part of the
// application's shared state, and a rescan that starts while the application is
// going away scans nothing. A rescan that was not cancelled starts the
// background analysis when it added tracks, and `spawn_enrichment` always.
WatcherOptions app_watcher_options(std::weak_ptr<const AppState> state,
                                   std::weak_ptr<const framework::AppHandle> app,
                                   EnrichmentStarter spawn_enrichment);

}  // namespace larkspin::watcher
