/*
 * Uploads a list of local tracks one after another and sorts the outcomes into a report.
 * upload_tracks passes its gates in a fixed order, offline state, sweep switch, active profile,
 * and then calls upload_track per id with the same leased pool and profile id throughout.
 * Cancelling works through the shared flag, which the task entry's hook sets and the loop tests.
 * upload_libraries stands apart: it only lists mirrored rows and takes no switch.
 */
#include "app/remote_library/upload/upload_sweep.hpp"

#include <optional>
#include <utility>

#include "app/preferences/offline.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/profile_rows.hpp"
#include "app/remote_library/upload/upload_switches.hpp"
#include "app/remote_library/upload/upload_track.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote_library::upload {

namespace {

constexpr std::string_view kSweepLogTarget = "larkspin::remote_library::upload";
constexpr std::string_view kSweepOfflineText = "offline";
constexpr std::string_view kUploadLibrariesQuery = "SELECT remote_id, name FROM remote_library ORDER BY name";

struct RemoteLibraryRow {
    std::string remote_id;
    std::string name;
};
constexpr auto describe(wire::Tag<RemoteLibraryRow>) {
    return wire::record<RemoteLibraryRow>("RemoteLibraryRow", wire::field("remote_id", &RemoteLibraryRow::remote_id),
                                          wire::field("name", &RemoteLibraryRow::name));
}

// The sweep's entry in the task list (ended when the handle goes); its cancel
// asks the sweep to stop as the cancel command does.
std::optional<TaskHandle> start_sweep_task(const framework::AppHandle* app, std::uint64_t total) {
    if (!app) return std::nullopt;
    return tasks::start_if_managed(*app, TaskKind::Upload, total, upload_cancel_hook);
}

}  // namespace

tl::expected<UploadReport, AppError> upload_tracks(const framework::AppHandle* app, const AppState& state,
                                                   const remote::RemoteAccess& access, std::string_view library_id,
                                                   std::span<const std::int64_t> track_ids) {
    // The switch is tried as the argument is built, before the other overload makes its offline
    // test; if that test fails, run gives the switch back on return.
    return upload_tracks(app, state, access, library_id, track_ids, SweepRun::enter());
}

tl::expected<UploadReport, AppError> upload_tracks(const framework::AppHandle* app, const AppState& state,
                                                   const remote::RemoteAccess& access, std::string_view library_id,
                                                   std::span<const std::int64_t> track_ids,
                                                   std::optional<SweepRun> run) {
    if (offline::is_offline()) return tl::unexpected(AppError::coded(ErrorCode::Offline, std::string(kSweepOfflineText)));
    if (!run) return tl::unexpected(AppError::other(std::string(kSweepAlreadyRunning)));
    // Started only past both refusals, so a refused sweep leaves no task entry. The handle lives
    // to the end of the function and closes the entry on an early return too.
    auto task = start_sweep_task(app, track_ids.size());
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These are references into active, so the lease is held for the whole loop and not taken anew
    // for each track.
    auto& [leased, profile_id] = *active;

    UploadReport report;
    std::uint64_t done = 0;
    for (const std::int64_t id : track_ids) {
        if (cancel_requested()) {
            report.cancelled = true;
            break;
        }
        auto outcome = upload_track(app, access, *leased, profile_id, library_id, id);
        if (!outcome) {
            // A changed profile ends the sweep without a report, even if earlier tracks were
            // uploaded, since the pool and ids belong to the profile it started with. Other errors
            // cost one track.
            if (outcome.error().as<AppError::ProfileChanged>()) return tl::unexpected(std::move(outcome.error()));
            log::warn(kSweepLogTarget, "upload failed", {{"track", id}, {"err", outcome.error().debug()}});
            report.skipped.push_back({id, UploadSkipReason::Failed});
        } else if (auto* uploaded = std::get_if<TrackUploaded>(&*outcome)) {
            report.uploaded.push_back({id, std::move(uploaded->remote_track_id), std::move(uploaded->full_hash)});
        } else if (auto* skipped = std::get_if<TrackSkipped>(&*outcome)) {
            report.skipped.push_back({id, skipped->reason});
        } else {
            // An outcome that is neither uploaded nor skipped counts as cancelled; this track goes
            // into neither list.
            report.cancelled = true;
            break;
        }
        // Failed and skipped tracks advance the count as well: if the third of ten fails, the task
        // still moves to 3 of 10.
        if (task) task->set_progress(++done, track_ids.size());
    }
    return report;
}

tl::expected<std::vector<UploadLibrary>, AppError> upload_libraries(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = all_rows<RemoteLibraryRow>(**leased, kUploadLibrariesQuery);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    std::vector<UploadLibrary> libraries;
    libraries.reserve(rows->size());
    for (auto& row : *rows) libraries.push_back({std::move(row.remote_id), std::move(row.name)});
    return libraries;
}

}  // namespace larkspin::remote_library::upload
