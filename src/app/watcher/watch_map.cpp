/*
 * Takes a removed entry apart without waiting for its loop: the thread is parked in the retired
 * list, and loops that ended earlier are swept out.
 */
#include "app/watcher/watch_map.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace larkspin::watcher {

void retire(WatchMap& map, WatchEntry entry) {
    entry.notifier.reset();
    if (!entry.task) return;
    std::vector<std::unique_ptr<LoopThread>> ended;
    {
        std::lock_guard lock(map.retired_mutex);
        auto first_ended = std::stable_partition(map.retired.begin(), map.retired.end(),
                                                 [](const auto& task) { return !task->finished(); });
        ended.assign(std::make_move_iterator(first_ended), std::make_move_iterator(map.retired.end()));
        map.retired.erase(first_ended, map.retired.end());
        // Added after the sweep, so this call never joins the entry's own loop, which may be the
        // calling thread.
        map.retired.push_back(std::move(entry.task));
    }
    // `ended` is joined here, outside the lock; their threads have returned already.
}

}  // namespace larkspin::watcher
