#include "app/watcher/folder_watcher.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/watcher/change_filter.hpp"
#include "app/watcher/rearm_loop.hpp"
#include "app/watcher/start_watch.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::watcher {

namespace {

struct WatchedFolderRow {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string path;
};
// Read by column name: a path stored as another type fails the load before any
// folder is touched, instead of watching the text its bytes spell.
constexpr auto describe(wire::Tag<WatchedFolderRow>) {
    return wire::record<WatchedFolderRow>("WatchedFolderRow", wire::field("id", &WatchedFolderRow::id),
                                          wire::field("library_id", &WatchedFolderRow::library_id),
                                          wire::field("path", &WatchedFolderRow::path));
}

}  // namespace

FolderWatcher::FolderWatcher(WatcherOptions options)
    : options_(std::make_shared<const WatcherOptions>(std::move(options))) {}

FolderWatcher::~FolderWatcher() {
    stop_all();
    std::vector<std::unique_ptr<LoopThread>> retired;
    {
        std::lock_guard lock(map_->retired_mutex);
        retired.swap(map_->retired);
    }
    retired.clear();  // joins: waits for rescans that are still running
}

// Entries leave the map with their stop mark fired under the lock; they are
// retired (notifier stopped, loop left to end) only after the lock is released.
void FolderWatcher::store(std::int64_t folder_id, WatchEntry entry) {
    WatchEntry replaced;
    {
        std::lock_guard lock(map_->mutex);
        auto& slot = map_->entries[folder_id];
        if (slot.stop) slot.stop->stop();
        replaced = std::exchange(slot, std::move(entry));
    }
    retire(*map_, std::move(replaced));
}

tl::expected<void, AppError> FolderWatcher::arm(std::int64_t folder_id, std::int64_t library_id,
                                                const std::filesystem::path& path) {
    auto armed = start_watch(*options_, folder_id, library_id, path);
    if (!armed) return tl::unexpected(std::move(armed.error()));
    store(folder_id, WatchEntry{armed->inbox, std::move(armed->task), std::move(armed->notifier)});
    log::info(kWatcherLogTarget, "folder watcher started",
              {{"folder_id", folder_id}, {"library_id", library_id}, {"path", path.string()}});
    return {};
}

void FolderWatcher::watch_folder(std::int64_t folder_id, std::int64_t library_id, std::filesystem::path path) {
    auto armed = arm(folder_id, library_id, path);
    if (armed) return;
    const auto interval_s = std::chrono::duration_cast<std::chrono::seconds>(options_->rearm_interval).count();
    log::warn(kWatcherLogTarget, "folder watcher not armed; trying again every " + std::to_string(interval_s) + "s",
              {{"folder_id", folder_id}, {"path", path.string()}, {"err", armed.error().to_string()}});
    auto stop = std::make_shared<RescanInbox>();
    RearmJob job{map_, options_, stop, folder_id, library_id, std::move(path)};
    // The loop starts only after its entry is in the map, so its first store
    // always finds the entry it replaces.
    WatchEntry entry{stop, nullptr, nullptr};
    WatchEntry replaced;
    {
        std::lock_guard lock(map_->mutex);
        auto& slot = map_->entries[folder_id];
        if (slot.stop) slot.stop->stop();
        replaced = std::exchange(slot, std::move(entry));
        slot.task = std::make_unique<LoopThread>("larkspin-rearm", stop, [job = std::move(job)] { rearm_loop(job); });
    }
    retire(*map_, std::move(replaced));
}

void FolderWatcher::unwatch_folder(std::int64_t folder_id) {
    WatchEntry removed;
    bool found = false;
    {
        std::lock_guard lock(map_->mutex);
        const auto it = map_->entries.find(folder_id);
        if (it != map_->entries.end()) {
            it->second.stop->stop();
            removed = std::move(it->second);
            map_->entries.erase(it);
            found = true;
        }
    }
    if (!found) return;
    retire(*map_, std::move(removed));
    log::info(kWatcherLogTarget, "folder watcher stopped", {{"folder_id", folder_id}});
}

void FolderWatcher::stop_all() {
    std::unordered_map<std::int64_t, WatchEntry> removed;
    {
        std::lock_guard lock(map_->mutex);
        for (auto& [id, entry] : map_->entries) entry.stop->stop();
        removed.swap(map_->entries);
    }
    const auto count = removed.size();
    for (auto& [id, entry] : removed) retire(*map_, std::move(entry));
    if (count > 0) log::info(kWatcherLogTarget, "stopped all folder watchers", {{"count", count}});
}

tl::expected<void, AppError> FolderWatcher::load_watched_folders(db::Pool& profile_pool) {
    auto rows = profile_pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<WatchedFolderRow>, DatabaseError> {
            auto stmt = conn.prepare("SELECT id, library_id, path FROM library_folder WHERE is_watched = 1");
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<WatchedFolderRow>(*stmt);
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    for (auto& row : *rows) watch_folder(row.id, row.library_id, std::filesystem::path(std::move(row.path)));
    return {};
}

FolderWatcher::EntryState FolderWatcher::state_of(std::int64_t folder_id) const {
    std::lock_guard lock(map_->mutex);
    const auto it = map_->entries.find(folder_id);
    if (it == map_->entries.end()) return EntryState::Absent;
    return it->second.notifier ? EntryState::Armed : EntryState::Waiting;
}

}  // namespace larkspin::watcher
