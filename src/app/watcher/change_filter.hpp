#pragma once
// What a watched folder's notifier callbacks do: decide which changes are worth a
// rescan, send a bare signal for those, and keep notifier errors from flooding
// the log. Runs on the notifier's own thread; never blocks, never takes the
// watch-map lock.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/watcher/rescan_inbox.hpp"
#include "platform/notify/change.hpp"

namespace larkspin::watcher {

inline constexpr std::string_view kWatcherLogTarget = "larkspin_lib::watcher";

// True when `path` lies below `root` (compared component by component, exactly)
// and one component of the part below the root is exactly ".larkspin", the
// program's own media folder. A path outside the root is never ignored.
bool is_ignored_path(const std::filesystem::path& root, const std::filesystem::path& path);

class ChangeHandler {
public:
    ChangeHandler(std::filesystem::path root, std::int64_t folder_id, std::shared_ptr<RescanInbox> inbox);

    // Signals the rescan for creations, modifications (renames included),
    // removals and lost-change marks, unless every listed path is ignored.
    void on_change(const notify::Change& change);
    // Logs at most one error a minute, with the number swallowed since the last
    // one; errors never cause a rescan.
    void on_error(const notify::NotifyError& error, std::chrono::steady_clock::time_point now);

    std::uint64_t suppressed() const { return suppressed_; }

private:
    std::filesystem::path root_;
    std::uint64_t suppressed_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_error_logged_;
    std::shared_ptr<RescanInbox> inbox_;
    std::int64_t folder_id_;
};

}  // namespace larkspin::watcher
