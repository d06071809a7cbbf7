#pragma once
// Library passes nobody waits for: the background analysis after the library
// changed (only with "audio.auto_analyze" on; a request during a run becomes one
// re-run after it) and the lossless re-analysis, which marks the cut-off of every
// measured lossless track stale and then runs a pass in the background. Both
// claim the run when they are asked for; the pool thread that gets to them
// later finds it claimed, so a cancel meanwhile reaches them.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/analysis/library_pass.hpp"
#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::analysis {

// Ids in one marking statement.
inline constexpr std::size_t kLosslessMarkChunk = 500;

// One background request, blocking: nothing without a profile, with the setting
// off or while a run is in flight (that run then runs once more).
void run_auto_analysis(const framework::AppHandle& app, const AnalysisTools& tools);

// The background run claimed by `guard`, on the runtime's blocking pool: a pass
// when, by the time a thread takes it, the active profile has
// "audio.auto_analyze" on. A job that never runs abandons the run.
void spawn_claimed_analysis(const framework::AppHandle& app, AnalysisRunGuard guard);

// Registers the hook through which scans, imports and file replacements start
// the background analysis: with the setting on, the run is claimed on the
// asking thread and the pass goes to the runtime's blocking pool.
void install_background_analysis(const framework::AppHandle& app);

// Marks the cut-off of every measured, available lossless track whose file is
// local as not measured, in one transaction after any folder scan (busy: six
// tries in all); answers the number of rows marked. Fails with the database's
// error, or when the files could not be listed.
tl::expected<std::int64_t, AppError> mark_lossless_stale(db::Pool& pool, const netlib::CachedFileLookup& cached);

// The number of rows marked, or none when no run was claimed for it (one was in
// flight when it was asked for; nothing marked). The pass it starts holds the run
// until it ends.
tl::expected<std::optional<std::int64_t>, AppError> reanalyze_lossless(const framework::AppHandle& app,
                                                                       AppState& state,
                                                                       std::optional<PendingAnalysisRun> claimed,
                                                                       AnalysisTools tools);

}  // namespace larkspin::analysis
