#pragma once
// The folder watcher: keeps the watched library folders of the active profile
// under change notification and has each rescanned once its changes settle.
// Created once at start-up and shared as the injected state `watcher`; the
// profile switch calls stop_all() and then load_watched_folders() for the new
// profile (or the old one when the switch fails), deactivation calls stop_all().
#include <cstdint>
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/watcher/watch_map.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::watcher {

class FolderWatcher {
public:
    explicit FolderWatcher(WatcherOptions options);
    ~FolderWatcher();  // stops every watch and waits for rescans still running
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Arms the folder, or, when that fails, logs once and keeps a waiting entry
    // that looks for the folder every re-arm interval. Replaces any entry the
    // folder had. Never fails from the caller's view. Blocking (notifier setup).
    void watch_folder(std::int64_t folder_id, std::int64_t library_id, std::filesystem::path path);
    // Removes the folder's entry, if any. A rescan of it that is running is not
    // interrupted and not waited for: it finishes on its own (on the pool and
    // lease it took at its start), and no further rescan follows.
    void unwatch_folder(std::int64_t folder_id);
    // Removes every entry, as unwatch_folder does.
    void stop_all();
    // Watches every folder of the profile marked as watched, in query order.
    // Fails, before touching any folder, when the query fails. Blocking.
    tl::expected<void, AppError> load_watched_folders(db::Pool& profile_pool);

    enum class EntryState : std::uint8_t { Absent, Waiting, Armed };
    EntryState state_of(std::int64_t folder_id) const;

private:
    tl::expected<void, AppError> arm(std::int64_t folder_id, std::int64_t library_id, const std::filesystem::path& path);
    void store(std::int64_t folder_id, WatchEntry entry);

    std::shared_ptr<const WatcherOptions> options_;
    std::shared_ptr<WatchMap> map_ = std::make_shared<WatchMap>();
};

}  // namespace larkspin::watcher
