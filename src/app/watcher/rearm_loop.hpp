#pragma once
// The loop of a folder that could not be armed: every re-arm interval it looks
// for the folder's directory and, once it is there and can be armed, puts the
// armed watch in the map in place of the waiting entry and asks for one rescan.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/watcher/watch_map.hpp"

namespace larkspin::watcher {

struct RearmJob {
    std::weak_ptr<WatchMap> map;
    std::shared_ptr<const WatcherOptions> options;
    std::shared_ptr<RescanInbox> stop;  // fired when the waiting entry leaves the map
    std::int64_t folder_id = 0;
    std::int64_t library_id = 0;
    std::filesystem::path path;
};

void rearm_loop(const RearmJob& job);

}  // namespace larkspin::watcher
