/*
 * Polls the count of running folder scans and sleeps between looks, so the return can lag the last
 * scan's end by about one step.
 */
#include "app/scan/scan_wait.hpp"

#include <chrono>

#include "app/scan/folder.hpp"
#include "core/base/clock.hpp"

namespace larkspin::scan {

void wait_for_library_scans(const std::function<bool()>& cancelled) {
    constexpr std::chrono::milliseconds kScanWaitStep{500};
    while (folder::scans_in_progress() > 0) {
        if (cancelled && cancelled()) return;
        clock::sleep_for(kScanWaitStep);
    }
}

}  // namespace larkspin::scan
