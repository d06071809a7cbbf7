#pragma once
// What follows the active profile when the interface switches or deactivates it:
// the engine, the detached play queues, the network sources, the media server,
// the folder watchers and the background passes, as the state's switch reaches
// them.
#include <memory>

#include "app/state/activation.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin::watcher {
class FolderWatcher;
}

namespace larkspin::commands {

// Every follower the running program has; those whose service is missing from
// the managed state (no engine, no media server) are left empty. The handle,
// the state and the watcher must outlive the switch.
state::ProfileFollowers switch_followers(const std::shared_ptr<framework::AppHandle>& app, AppState& state,
                                         watcher::FolderWatcher& folder_watcher);

// The followers of a deactivation: the folder watchers stop, and with the slot
// the detached play queues empty and the network sources let go. Playback, the
// engine (a deferred seek of what plays on included) and the media server are
// left alone.
state::ProfileFollowers deactivation_followers(const std::shared_ptr<framework::AppHandle>& app, AppState& state,
                                               watcher::FolderWatcher& folder_watcher);

}  // namespace larkspin::commands
