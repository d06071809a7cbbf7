#pragma once
// Sending "scan:progress" to the windows. During a scan only every 25th file and
// the last one are reported, so a large folder does not flood the interface;
// the first and the closing event of a scan always go out.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/scan/scan_records.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::scan {

inline constexpr std::string_view kScanProgressEvent = "scan:progress";
inline constexpr std::uint64_t kScanProgressEvery = 25;

// Emits `progress` as it is; nothing without an application.
void emit_progress_now(const framework::AppHandle* app, const ScanProgress& progress);

// Emits the progress of position `current` (counted from 1) when it is a
// multiple of 25 or the last one; `current_dir` is the folder holding `file`
// (a path's text).
void emit_progress(const framework::AppHandle* app, std::int64_t folder_id, std::uint64_t current,
                   std::uint64_t total, const ScanSummary& counters, std::string_view file);

}  // namespace larkspin::scan
