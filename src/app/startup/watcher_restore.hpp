#pragma once
// The folder watcher of the running application: created once at start-up,
// shared as the injected state "watcher", and given the active profile's
// watched folders in the background.
#include <memory>

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Creates and registers the watcher, then restores the watched folders of the
// active profile on the blocking pool (arming touches the disk). Never waits.
void start_folder_watcher(const std::shared_ptr<framework::AppHandle>& app, const std::shared_ptr<AppState>& state);

}  // namespace larkspin::startup
