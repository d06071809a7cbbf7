#pragma once
// The folder watcher as a follower of the active profile: a switch stops every
// watch and then watches the new profile's watched folders.
#include "app/state/activation.hpp"

namespace larkspin::watcher {

class FolderWatcher;

// The watcher must outlive the switch that uses the result.
state::ProfileFollowers profile_followers(FolderWatcher& watcher);

}  // namespace larkspin::watcher
