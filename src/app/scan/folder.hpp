#pragma once
// The scan of one library folder: brings the track rows of the folder in line
// with the audio files in it. Files are listed, compared with the stored rows by
// size and modification time, and only new, changed or backfill-needing files
// are read (on a few worker threads) and written, in listing order, through
// write batches that give way to other writers. Rows of files that moved follow
// them; rows of vanished files are marked unavailable; the library-wide passes
// that depend on the result run at the end.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/scan/scan_records.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::scan::folder {

// Scans folder `folder_id` of the profile behind `pool`; `deep` reads every
// listed file again. Covers are stored in `artwork_folder` (created when
// missing). With an application the scan is a cancellable "library_scan" task,
// sends "scan:progress" (the first, every 25th file, the last) and reports a
// folder that cannot be read; without one it does none of that. A cancelled
// scan keeps what it wrote and answers with `cancelled` set. Blocking for the
// whole scan: run it on a blocking worker.
// Folder scans running now in the whole process; work that must not overlap a
// scan waits for 0 with wait_for_no_scans.
std::uint64_t scans_in_flight() noexcept;

// Blocks until no folder scan runs: at once when none does, otherwise until the
// end of the last one wakes it. Any thread but a scan's own (it would wait for
// itself).
void wait_for_no_scans();
// The same for at most `limit`; true when no scan runs.
bool wait_for_no_scans(std::chrono::milliseconds limit);
// Threads blocked in wait_for_no_scans now (for tests that must know a waiter is
// in place before they end a scan).
std::uint64_t scan_waiters();

// Counts one running scan for as long as it lives; every folder scan holds one.
// The end of the last one wakes the threads in wait_for_no_scans.
class ScanInFlight {
public:
    ScanInFlight();
    ~ScanInFlight();
    ScanInFlight(const ScanInFlight&) = delete;
    ScanInFlight& operator=(const ScanInFlight&) = delete;
};

// What a scan asks of the playlists after it changed the library, registered once
// in the application's managed state (the playlists sit above the scan). A scan
// without an application, or before registration, skips both.
struct LibraryChangeHooks {
    // Run and awaited at the end of a scan that changed the library.
    std::function<void(db::Pool&, const framework::AppHandle*)> refresh_now;
    // Scheduled after a scan that failed once its folder was listed.
    std::function<void(db::Pool&, const framework::AppHandle*)> refresh_later;
};

tl::expected<ScanSummary, AppError> scan_one_folder(db::Pool& pool, const std::filesystem::path& artwork_folder,
                                                     std::int64_t folder_id, const framework::AppHandle* app,
                                                     bool deep);

}  // namespace larkspin::scan::folder
