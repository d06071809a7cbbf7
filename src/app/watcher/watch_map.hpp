#pragma once
// The watch map: one entry per watched folder of the active profile, and what
// every entry is built from.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/watcher/loop_thread.hpp"
#include "app/watcher/rescan_inbox.hpp"
#include "platform/notify/notifier.hpp"

namespace larkspin::watcher {

// Runs one ordinary (not deep) scan of the folder and its follow-ups. Called on
// the folder's own rescan thread, never for two rescans of one folder at once.
using RescanFolder = std::function<void(std::int64_t folder_id, std::int64_t library_id)>;

struct WatcherOptions {
    RescanFolder rescan;
    // A burst of changes is folded into one rescan once the folder has been
    // quiet this long.
    std::chrono::milliseconds quiet_period{1500};
    // How often a folder that could not be armed is looked for again.
    std::chrono::milliseconds rearm_interval{60'000};
};

// Armed: `notifier` set, `task` is the rescan loop. Waiting: no notifier, `task`
// is the re-arm loop. `stop` is the task's stop mark: fired (under the map lock)
// when the entry leaves the map; the entry is taken apart only outside the lock.
struct WatchEntry {
    std::shared_ptr<RescanInbox> stop;
    std::unique_ptr<LoopThread> task;
    std::unique_ptr<notify::Notifier> notifier;  // destroyed first: callbacks end before the task
};

struct WatchMap {
    std::mutex mutex;
    std::unordered_map<std::int64_t, WatchEntry> entries;
    // Loops of removed entries, kept until they have ended so that removing an
    // entry never waits for a running rescan; joined at the latest when the
    // watcher goes away.
    std::mutex retired_mutex;
    std::vector<std::unique_ptr<LoopThread>> retired;
};

// Stops a removed entry's notifier and moves its loop to the retired ones,
// dropping those that have ended. Call without holding `map.mutex`.
void retire(WatchMap& map, WatchEntry entry);

}  // namespace larkspin::watcher
