/*
 * Turns a set of services into the callback that rescans one folder. Only a scan that returns
 * counts goes on to the log line, the event and the follow-ups; a failed one ends in a warning.
 */
#include "app/watcher/rescan.hpp"

#include <memory>
#include <utility>

#include "app/watcher/change_filter.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::watcher {

namespace {

void rescan_report(const RescanServices& services, std::int64_t folder_id, std::int64_t library_id,
                   const RescanCounts& counts) {
    log::info(kWatcherLogTarget, "watcher rescan complete",
              {{"folder_id", folder_id},
               {"library_id", library_id},
               {"added", counts.added},
               {"updated", counts.updated},
               {"removed", counts.removed}});
    // A scan that only moved tracks, say moved 3 and the rest 0, still counts as changed.
    const bool changed = counts.added != 0 || counts.updated != 0 || counts.removed != 0 || counts.moved != 0;
    if (services.emit) {
        services.emit(kLibraryRescannedEvent, wire::to_json(FolderRescanPayload{library_id, folder_id, changed}));
    }
    // A cancelled scan left the library half-way; the follow-ups wait for the next one.
    if (counts.cancelled) return;
    // Analysis needs at least one added track; enrichment follows every scan that was not
    // cancelled, even one that changed nothing.
    if (counts.added != 0 && services.spawn_analysis) services.spawn_analysis();
    if (services.spawn_enrichment) services.spawn_enrichment();
}

}  // namespace

RescanFolder make_rescan(RescanServices services) {
    // std::function copies its target along with itself, so the services sit behind a shared
    // pointer and every copy of the callback uses the same set.
    auto shared = std::make_shared<const RescanServices>(std::move(services));
    return [shared](std::int64_t folder_id, std::int64_t library_id) {
        if (!shared->scan_folder) return;
        auto counts = shared->scan_folder(folder_id);
        if (counts) {
            rescan_report(*shared, folder_id, library_id, *counts);
            return;
        }
        const std::string err = counts.error().to_string();
        if (counts.error().as<AppError::NoActiveProfile>() != nullptr) {
            log::warn(kWatcherLogTarget, "watcher: no active profile, skipping scan", {{"folder_id", folder_id}, {"err", err}});
            return;
        }
        log::warn(kWatcherLogTarget, "watcher rescan failed", {{"folder_id", folder_id}, {"err", err}});
    };
}

}  // namespace larkspin::watcher
