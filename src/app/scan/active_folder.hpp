#pragma once
// A folder scan on whichever profile is active when it starts: the scan command,
// the watcher's rescans and the drop import all start scans this way.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/scan/scan_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::scan {

// Scans folder `folder_id` of the active profile into that profile's database,
// with its covers under the profile's artwork folder. The profile's lease is
// held from the scan's start to its end, so a profile switch waits for it
// rather than closing the database under it. Fails with "no profile is
// currently active" when none is. Blocking for the whole scan.
tl::expected<ScanSummary, AppError> scan_active_profile_folder(const AppState& state,
                                                               const framework::AppHandle* app,
                                                               std::int64_t folder_id, bool deep);

}  // namespace larkspin::scan
