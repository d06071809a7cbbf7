/*
 * Wraps the watcher's stop and load calls in two callbacks that hold it by reference; the load's
 * result is handed back to whoever restores.
 */
#include "app/watcher/profile_followers.hpp"

#include "app/watcher/folder_watcher.hpp"

namespace larkspin::watcher {

state::ProfileFollowers profile_followers(FolderWatcher& watcher) {
    state::ProfileFollowers followers;
    followers.stop_watchers = [&watcher] { watcher.stop_all(); };
    followers.restore_watchers = [&watcher](db::Pool& pool) { return watcher.load_watched_folders(pool); };
    return followers;
}

}  // namespace larkspin::watcher
