/*
 * Resolves the active profile once, at the call, and passes its database, artwork folder and the
 * folder id to the scan.
 */
#include "app/scan/active_folder.hpp"

#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::scan {

tl::expected<ScanSummary, AppError> scan_active_profile_folder(const AppState& state,
                                                               const framework::AppHandle* app,
                                                               std::int64_t folder_id, bool deep) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Bound by reference: `active` itself keeps owning the lease until the scan has returned.
    auto& [leased, profile_id] = *active;
    return folder::scan_folder_and_refresh(*leased, state.paths().profile_artwork_dir(profile_id), folder_id, app,
                                           deep);
}

}  // namespace larkspin::scan
