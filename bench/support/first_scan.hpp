#pragma once
// A first scan of a folder into a fresh profile: a new profile database with one
// library folder row for the folder, a new artwork cache folder, and the program's
// folder scan run on it without an application (no task entry, no events); the
// thumbnails of the covers it finds are made in the background, as in the program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "app/scan/folder.hpp"
#include "core/artwork/thumbnail_workers.hpp"
#include "support/profile_database.hpp"
#include "support/temp_folder.hpp"

namespace larkspin::bench {

class FirstScan {
public:
    explicit FirstScan(const std::filesystem::path& music) : folder_(db_.library_folder("Music", music)) {}

    db::Pool& pool() { return db_.pool(); }

    // Runs the scan on the calling thread; blocking for the whole scan.
    tl::expected<scan::ScanSummary, AppError> run() {
        return scan::folder::scan_one_folder(db_.pool(), artwork_.path() / "artwork", folder_, nullptr, false);
    }

private:
    ProfileDatabase db_;
    TempFolder artwork_;
    std::int64_t folder_;
    thumbnails::ThumbnailWorkers thumbnails_;  // after artwork_: done before that folder goes
};

// Why a finished scan is not the first scan of `expected_files` new files, or
// empty when it is.
inline std::string first_scan_fault(const tl::expected<scan::ScanSummary, AppError>& summary,
                                    std::uint32_t expected_files) {
    if (!summary) return "scan failed: " + summary.error().to_string();
    if (summary->added != expected_files || summary->cancelled)
        return "scan added " + std::to_string(summary->added) + " files, not " + std::to_string(expected_files) +
               " (errors " + std::to_string(summary->errors) + ")";
    return {};
}

}  // namespace larkspin::bench
