#pragma once
// The scan of one library folder: brings the track rows of the folder in line
// with the audio files in it. Files are listed, compared with the stored rows by
// size and modification time, and only new, changed or backfill-needing files
// are read (on a few worker threads) and written, in listing order, through
// write batches that give way to other writers. Rows of files that moved follow
// them; rows of vanished files are marked unavailable; the library-wide passes
// that depend on the result run at the end.
#include <cstdint>
#include <filesystem>
#include <functional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/library_jobs.hpp"
#include "app/scan/scan_records.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::scan::folder {

// The count of running scans lives below every module that waits for it; the
// scan's own callers know it by these names too.
using library_jobs::scan_waiters;
using library_jobs::ScanInFlight;
using library_jobs::scans_in_progress;
using library_jobs::wait_for_no_scans;

// What a scan asks of the playlists after it changed the library, registered once
// in the application's managed state (the playlists sit above the scan). A scan
// without an application, or before registration, skips both.
struct LibraryChangeHooks {
    // Run and awaited at the end of a scan that changed the library.
    std::function<void(db::Pool&, const framework::AppHandle*)> refresh_now;
    // Scheduled after a scan that failed, unless its folder could not be read.
    std::function<void(db::Pool&, const framework::AppHandle*)> refresh_later;
};

// Scans folder `folder_id` of the profile behind `pool`; `deep` reads every
// listed file again. Covers are stored in `artwork_folder` (created when
// missing). With an application the scan is a cancellable "library_scan" task,
// sends "scan:progress" (the first, every 25th file, the last) and reports a
// folder that cannot be read; without one it does none of that. A cancelled
// scan keeps what it wrote and answers with `cancelled` set. What follows a scan
// (background analysis, an enrichment pass) is each caller's own rule. Blocking
// for the whole scan: run it on a blocking worker.
tl::expected<ScanSummary, AppError> scan_one_folder(db::Pool& pool, const std::filesystem::path& artwork_folder,
                                                     std::int64_t folder_id, const framework::AppHandle* app,
                                                     bool deep);

// scan_one_folder, and after a failure that may have left rows changed (any but
// the folder that cannot be read) the custom smart playlists' refresh scheduled.
// Every caller that scans for the user goes through here.
tl::expected<ScanSummary, AppError> scan_folder_and_refresh(db::Pool& pool, const std::filesystem::path& artwork_folder,
                                                             std::int64_t folder_id, const framework::AppHandle* app,
                                                             bool deep);

}  // namespace larkspin::scan::folder
