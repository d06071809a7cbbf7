#pragma once
// The library analysis pass: every available track with no analysis, an older
// one, or (lossless files) no current cut-off measure is analysed, one at a time,
// and stored sixteen rows per transaction. It shows as a cancellable task, sends
// "analysis:progress" before each track and once at the end, and gives way to
// folder scans. Blocking for the whole pass: run it on a blocking worker.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "app/analysis/analysis_records.hpp"
#include "app/analysis/run_state.hpp"
#include "app/base/error.hpp"
#include "core/io/local_path.hpp"
#include "core/track_analysis/analysis_result.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::analysis {

inline constexpr std::string_view kAnalysisProgressEvent = "analysis:progress";

using AnalyzeFile = std::function<tl::expected<AnalysisResult, std::string>(const std::filesystem::path&)>;

// What a pass needs from outside: the measuring of one file and the network
// cache's answer for network-library files (empty: none is cached).
struct AnalysisTools {
    AnalyzeFile analyze;
    netlib::CachedFileLookup cached_file;
};

// The tools of the running program: the real analysis and the loaded profile's
// network cache.
AnalysisTools default_analysis_tools();

// Runs the pass under `guard`, which it drops when it ends. Fails only when the
// selection cannot be read ("database error: …").
tl::expected<LibraryAnalysisSummary, AppError> run_library_pass(const framework::AppHandle* app,
                                                                std::shared_ptr<db::Pool> pool,
                                                                AnalysisRunGuard guard, const AnalysisTools& tools);

}  // namespace larkspin::analysis
