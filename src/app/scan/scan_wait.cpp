#include "app/scan/scan_wait.hpp"

#include <chrono>

#include "app/scan/folder.hpp"

namespace larkspin::scan {

void wait_for_library_scans(const std::function<bool()>& cancelled) {
    if (!cancelled) {
        folder::wait_for_no_scans();
        return;
    }
    constexpr std::chrono::milliseconds kCancelCheck{500};
    while (folder::scans_in_progress() > 0) {
        if (cancelled()) return;
        if (folder::wait_for_no_scans(kCancelCheck)) return;
        if (cancelled()) return;
    }
}

}  // namespace larkspin::scan
