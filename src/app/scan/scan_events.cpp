/*
 * Builds a progress payload from a scan's running counters and sends it to the application as an
 * event. emit_progress thins out the calls and adds the folder, then passes the payload to
 * emit_progress_now, which sends whatever it is given.
 */
#include "app/scan/scan_events.hpp"

#include "core/base/netlib_uri.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/wire/wire.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::scan {

void emit_progress_now(const framework::AppHandle* app, const ScanProgress& progress) {
    if (app != nullptr) app->emit(kScanProgressEvent, wire::to_json(progress));
}

void emit_progress(const framework::AppHandle* app, std::int64_t folder_id, std::uint64_t current,
                   std::uint64_t total, const ScanSummary& counters, std::string_view file) {
    if (app == nullptr) return;
    // With 60 files, events go out at 25, 50 and 60.
    if (current % kScanProgressEvery != 0 && current != total) return;
    ScanProgress progress{folder_id, current, total, counters.added, counters.updated, counters.skipped,
                          counters.errors};
    // A share's folder reads as its source's name and the path inside it.
    if (const std::filesystem::path path(file); path.has_parent_path())
        progress.current_dir = netlib_uri::display_path(scanner::extract::path_text(path.parent_path()));
    emit_progress_now(app, progress);
}

}  // namespace larkspin::scan
