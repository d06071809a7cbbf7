#pragma once
// Library folders that a scan could not read. Reports made before the interface
// has loaded are kept so that it can collect them once; after it has, they only
// reach it as events.
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/error.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::scan_folder {

// Logs the folder, records it (once per path, until the interface has taken the
// record), emits "library:folder-unreachable" when an application is given, and
// returns the error the scan fails with.
AppError report_unreachable(const framework::AppHandle* app, std::int64_t folder_id, const std::string& path,
                            const std::string& reason);

// Hands the recorded paths over and ends the recording; later calls answer empty.
std::vector<std::string> take_unreachable();

}  // namespace larkspin::scan_folder
