#include "app/watcher/rearm_loop.hpp"

#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "app/watcher/change_filter.hpp"
#include "app/watcher/start_watch.hpp"
#include "core/base/blocking_task.hpp"
#include "core/logging/log.hpp"

namespace larkspin::watcher {

namespace {

// Stores the armed watch unless the waiting entry was removed or replaced
// meanwhile (its stop mark is tested under the map lock, so an unwatch either
// comes first and the watch is dropped, or comes after and removes it).
bool rearm_store(const RearmJob& job, ArmedWatch& armed) {
    const auto map = job.map.lock();
    if (!map) return false;
    WatchEntry replaced;
    {
        std::lock_guard lock(map->mutex);
        if (job.stop->stopped()) return false;
        auto& slot = map->entries[job.folder_id];
        slot.stop->stop();
        replaced = std::exchange(slot, WatchEntry{armed.inbox, std::move(armed.task), std::move(armed.notifier)});
    }
    // `replaced` is this loop's own waiting entry: its thread is joined later by
    // the map's owner, once this loop has returned.
    retire(*map, std::move(replaced));
    return true;
}

}  // namespace

void rearm_loop(const RearmJob& job) {
    for (;;) {
        if (job.stop->wait(job.options->rearm_interval) == RescanInbox::Wake::Stop) return;
        std::error_code ec;
        if (!std::filesystem::is_directory(job.path, ec)) continue;
        auto attempt =
            base::run_blocking_task([&] { return start_watch(*job.options, job.folder_id, job.library_id, job.path); });
        if (!attempt) {
            // Out of memory or threads: the loop keeps trying at the next round.
            log::warn(kWatcherLogTarget, "arming the folder watcher panicked",
                      {{"folder_id", job.folder_id}, {"err", attempt.error()}});
            continue;
        }
        auto& armed = *attempt;
        if (!armed) {
            log::debug(kWatcherLogTarget, "folder is back but could not be armed yet",
                       {{"folder_id", job.folder_id}, {"err", armed.error().to_string()}});
            continue;
        }
        auto kick = armed->inbox;
        if (!rearm_store(job, *armed)) return;  // `armed` is dropped here: its notifier and loop end
        log::info(kWatcherLogTarget, "watched folder is back; watching it again",
                  {{"folder_id", job.folder_id}, {"library_id", job.library_id}, {"path", job.path.string()}});
        kick->signal();
        return;
    }
}

}  // namespace larkspin::watcher
