#include "app/library/libraries/rescan.hpp"

#include "app/enrichment/pass_task.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/repository/libraries.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kRescanLogTarget = "larkspin::library::rescan";

void rescan_add_folder_counts(scan::RescanResult& total, const scan::ScanSummary& folder) {
    // A cancelled folder scan did not complete: its counts go in, the folder does not.
    if (!folder.cancelled) total.folders += 1;
    total.scanned += folder.scanned;
    total.added += folder.added;
    total.updated += folder.updated;
    total.skipped += folder.skipped;
    total.errors += folder.errors;
    total.removed += folder.removed;
    total.moved += folder.moved;
    if (folder.cancelled) total.cancelled = true;
}

// A rescan that was cancelled left the library half-way: its follow-ups wait
// for the next one. Otherwise new and changed albums are matched by an
// enrichment pass (the profile decides whether it runs), and what was added is
// analysed.
void rescan_start_follow_ups(const framework::AppHandle* app, const scan::RescanResult& total) {
    if (app == nullptr || total.cancelled) return;
    if (total.added > 0) analysis::spawn_background_analysis(app);
    enrichment::engine::spawn_pass(*app);
}

}  // namespace

tl::expected<scan::RescanResult, AppError> rescan_library(const AppState& state, const framework::AppHandle* app,
                                                          std::int64_t library_id, bool deep) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const LibraryRepository repo(*leased);
    auto folder_ids = repo.folder_ids(library_id);
    if (!folder_ids) return tl::unexpected(AppError(std::move(folder_ids.error())));

    scan::RescanResult total;
    total.library_id = library_id;
    for (const auto folder_id : *folder_ids) {
        auto summary = scan::folder::scan_folder_and_refresh(*leased, artwork_dir, folder_id, app, deep);
        if (!summary) {
            total.errors += 1;
            log::warn(kRescanLogTarget, "rescan folder failed",
                      {{"folder_id", folder_id}, {"error", summary.error().to_string()}});
            continue;
        }
        rescan_add_folder_counts(total, *summary);
        if (total.cancelled) break;
    }
    if (auto touched = repo.touch(library_id, clock::now_ms()); !touched)
        return tl::unexpected(AppError(std::move(touched.error())));
    rescan_start_follow_ups(app, total);
    return total;
}

}  // namespace larkspin::library
