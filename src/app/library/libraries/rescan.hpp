#pragma once
// Rescanning every folder of one library, one after another, into one summary.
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

namespace larkspin::library {

// Scans the library's folders in ascending id with `deep` as given. A folder
// whose scan fails counts one error (logged) and the next follows; a cancelled
// folder scan ends the rescan. The library's `updated_at` is set afterwards in
// every case. A library id without a row has no folders and answers zeros.
// Blocking for the whole rescan.
tl::expected<scan::RescanResult, AppError> rescan_library(const AppState& state, const framework::AppHandle* app,
                                                          std::int64_t library_id, bool deep);

}  // namespace larkspin::library
