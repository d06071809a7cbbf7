#pragma once
// Arming one folder: its recursive notifier and its rescan loop.
#include <cstdint>
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/watcher/watch_map.hpp"

namespace larkspin::watcher {

struct ArmedWatch {
    std::unique_ptr<notify::Notifier> notifier;
    std::unique_ptr<LoopThread> task;
    // Both the rescan loop's stop mark and its change channel: signal() asks for
    // one rescan (the kick), stop() ends the loop.
    std::shared_ptr<RescanInbox> inbox;
};

// Fails with "watch path is not a directory: <path>" when `path` does not name a
// directory (links followed), or with the notifier's own error. Blocking.
tl::expected<ArmedWatch, AppError> start_watch(const WatcherOptions& options, std::int64_t folder_id,
                                               std::int64_t library_id, const std::filesystem::path& path);

}  // namespace larkspin::watcher
