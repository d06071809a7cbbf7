#pragma once
// One track's stored analysis and the auto-analysis switch: analysing a track
// now, reading its row back, and the profile setting "audio.auto_analyze".
// Blocking.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/analysis/analysis_records.hpp"
#include "app/analysis/library_pass.hpp"
#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::analysis {

// On only when the stored text is exactly "true"; no row or a failed read is off.
bool read_auto_analyze(db::Pool& pool);
tl::expected<void, AppError> write_auto_analyze(db::Pool& pool, bool enable);

// The track's row with the suspicion of a lossless file made from a lossy one;
// none when the track has no row.
tl::expected<std::optional<TrackAnalysisRow>, AppError> read_track_analysis(db::Pool& pool, std::int64_t track_id);

// Analyses the track's file now and stores the result, outside any library run
// and without waiting for scans.
tl::expected<TrackAnalysis, AppError> analyze_one_track(db::Pool& pool, std::int64_t track_id,
                                                           const AnalysisTools& tools);

}  // namespace larkspin::analysis
