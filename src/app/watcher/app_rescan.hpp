#pragma once
// The watcher's rescans over the running application: each scans the folder on
// the profile that is active when it starts and tells every window.
#include <memory>

#include "app/watcher/watch_map.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::watcher {

// Both are held weakly: the watcher is itself part of the application's shared
// state, and a rescan that starts while the application is going away scans
// nothing.
WatcherOptions app_watcher_options(std::weak_ptr<const AppState> state,
                                   std::weak_ptr<const framework::AppHandle> app);

}  // namespace larkspin::watcher
