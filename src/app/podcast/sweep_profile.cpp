/*
 * Brings the active profile's download folder and its rows back into agreement. start_sweep moves
 * the work to a blocking thread and waits there for library scans; sweep then lists files, reads
 * rows, has clean_folder delete leftovers and clears the rows whose file is missing. The listing
 * has to come before the rows are read, and both before anything is deleted.
 */
#include "app/podcast/sweep_profile.hpp"

#include <set>

#include "app/db/busy_retry.hpp"
#include "app/scan/scan_wait.hpp"
#include "app/podcast/download_worker.hpp"
#include "app/podcast/episode_files.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/sweep_folder.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::podcast::downloads {

namespace {
constexpr std::string_view kSweepLog = "larkspin::podcast::download";
}

tl::expected<void, AppError> sweep(AppState& state, const DownloadQueue* queue) {
    auto active = state.active_profile();
    if (!active) return {};
    const std::int64_t profile_id = active->second;
    db::Pool& pool = *active->first;
    const auto folder = state.paths().podcast_downloads_dir(profile_id);
    // Listed before the rows are read: a download that finishes in between is then either missing
    // from `names` or already in `recorded`. In the opposite order its new file could look like
    // one that no row names.
    const auto names = list_episode_files(folder);
    auto rows = store::all_downloads(pool);
    // Stops before any deletion, because with an empty `recorded` every finished file would count
    // as an orphan.
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::set<std::string> recorded;
    std::vector<DownloadRow> pairs;
    for (const auto& row : *rows) {
        recorded.insert(row.download_file);
        pairs.emplace_back(row.id, row.download_file);
    }
    // Asks the queue at the moment of each call, so a download started after the listing is
    // noticed too. Without a queue the answer is false for every episode.
    const auto running = [queue, profile_id](std::int64_t episode_id) {
        return queue && queue->is_running(profile_id, episode_id);
    };
    // A cache folder other than the configured one may not be where the rows' files were written.
    const bool check_rows = !state.cache_root_fallback().has_value();
    const auto cleaned = clean_folder(folder, names, recorded, pairs, running, check_rows);
    for (const auto id : cleaned.rows_without_file) {
        auto cleared = db_busy::retry_busy([&] { return store::clear_download(pool, id); });
        // Files removed and rows cleared so far stay that way; the remaining rows still lack their
        // file, so a later sweep can find them again.
        if (!cleared) return tl::unexpected(AppError(cleared.error()));
    }
    const auto orphan_rows = static_cast<std::uint32_t>(cleaned.rows_without_file.size());
    if (cleaned.partial_files > 0 || cleaned.orphan_files > 0 || orphan_rows > 0)
        log::info(kSweepLog, "podcast downloads: cleaned what a stop left behind",
                  {{"profile_id", profile_id},
                   {"partial_files", cleaned.partial_files},
                   {"orphan_files", cleaned.orphan_files},
                   {"orphan_rows", orphan_rows}});
    return {};
}

void start_sweep(const framework::AppHandle& app) {
    if (!app.runtime) return;
    app.runtime->spawn_blocking([app] {
        scan::wait_for_library_scans();
        // Looked up after the wait, inside the job, so the sweep works on the profile that is
        // active by then.
        const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
        if (!state) return;
        const auto service = service_of(app);
        if (auto swept = sweep(*state, service ? &service->queue() : nullptr); !swept) {
            const auto profile_id = state->active_profile_id();
            log::warn(kSweepLog, "podcast downloads: sweep failed",
                      {{"profile_id", profile_id ? *profile_id : 0}, {"err", swept.error().to_string()}});
        }
    });
}

}  // namespace larkspin::podcast::downloads
