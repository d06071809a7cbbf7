/*
 * Starts library passes that run without a waiting caller and marks measured lossless cut-offs for
 * measuring again. Whoever asks claims the run first; the claim then travels as a guard, through a
 * PendingAnalysisRun while the job is queued, into run_library_pass. The automatic path checks the
 * profile and its setting before claiming and again when the job runs. The lossless path claims,
 * marks the rows and only then queues its pass, because that pass finds its work through the
 * marks.
 */
#include "app/analysis/background.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/analysis/local_ids.hpp"
#include "app/analysis/run_state.hpp"
#include "app/analysis/storage.hpp"
#include "app/analysis/track_analysis_rows.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::analysis {

namespace {

constexpr std::string_view kBackgroundLogTarget = "larkspin::analysis::background";
constexpr int kMarkAttempts = 6;
// The wait doubles after each busy try: 50, 100, 200, 400 and 800 ms, so six tries sleep 1,550 ms
// at most, not counting the waits for scans.
constexpr std::chrono::milliseconds kMarkFirstDelay{50};

struct MeasuredFile {
    std::int64_t track_id = 0;
    std::string file_path;
};

// Rows whose bandwidth_version is already NULL are left out, so asking again before the pass has
// reached them neither lists nor counts them twice.
std::string measured_lossless_sql() {
    return "SELECT t.id, t.file_path FROM track t JOIN track_analysis ta ON ta.track_id = t.id "
           "WHERE t.is_available = 1 AND ta.bandwidth_version IS NOT NULL AND " +
           std::string(kLosslessCondition);
}

// Reads the whole list inside the callback, so the file lookups in local_ids start only after
// with_connection has returned.
tl::expected<std::vector<MeasuredFile>, DatabaseError> measured_lossless(db::Pool& pool) {
    return pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<MeasuredFile>, DatabaseError> {
            auto stmt = conn.prepare(measured_lossless_sql());
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<MeasuredFile> files;
            for (;;) {
                // The outer result carries a database error and the inner bool says whether there
                // is a row; both need a test before the columns are read.
                auto row = stmt->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row) break;
                files.push_back({stmt->column_int64(0), stmt->column_text(1).value_or(std::string())});
            }
            return files;
        });
}

std::vector<std::int64_t> local_ids(const std::vector<MeasuredFile>& files, const netlib::CachedFileLookup& cached) {
    std::vector<std::pair<std::int64_t, std::string>> tracks;
    tracks.reserve(files.size());
    for (const auto& file : files) tracks.emplace_back(file.track_id, file.file_path);
    return locally_available_ids(tracks, cached);
}

// Marks all ids or none: the chunks share one transaction, and every error returns before the
// commit. With 1,200 ids the statements take 500, 500 and 200. An empty list runs no statement,
// commits and answers 0.
tl::expected<std::int64_t, DatabaseError> mark_once(db::Pool& pool, const std::vector<std::int64_t>& ids) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    std::int64_t marked = 0;
    for (std::size_t start = 0; start < ids.size(); start += kLosslessMarkChunk) {
        const std::size_t count = std::min(kLosslessMarkChunk, ids.size() - start);
        const std::string sql = "UPDATE track_analysis SET bandwidth_version = NULL WHERE track_id IN (" +
                                db::question_marks(count, ", ") + ")";
        auto stmt = (*tx)->prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        // SQLite numbers its parameters from 1, while `i` counts from 0 within the chunk.
        for (std::size_t i = 0; i < count; ++i)
            if (auto bound = stmt->bind(static_cast<int>(i + 1), ids[start + i]); !bound)
                return tl::unexpected(bound.error());
        if (auto ran = stmt->run(); !ran) return tl::unexpected(ran.error());
        // changes() covers only the latest UPDATE, so it is added up after each chunk.
        marked += (*tx)->changes();
    }
    if (auto committed = tx->commit(); !committed) return tl::unexpected(committed.error());
    return marked;
}

// Repeats the whole transaction while the database is busy or locked. Any other error returns at
// once, and the sixth failure is returned as it is. A repeated try is not counted double, since
// mark_once starts its count from zero.
tl::expected<std::int64_t, DatabaseError> mark_stale_cutoffs(db::Pool& pool, const std::vector<std::int64_t>& ids) {
    auto delay = kMarkFirstDelay;
    for (int attempt = 1;; ++attempt) {
        // Inside the loop because another scan may have begun during the sleep.
        wait_for_scans();
        auto marked = mark_once(pool, ids);
        if (marked || attempt >= kMarkAttempts || !db::is_busy_or_locked(marked.error())) return marked;
        clock::sleep_for(delay);
        delay *= 2;
    }
}

// Null when no profile can be leased. The callers get a shared pointer, so a job can keep the pool
// for as long as it runs.
std::shared_ptr<db::Pool> active_pool(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return nullptr;
    return std::move(*leased).into_pool();
}

// The active profile's pool when it has "audio.auto_analyze" on; null otherwise.
std::shared_ptr<db::Pool> auto_analysis_pool(const framework::AppHandle& app) {
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return nullptr;
    auto pool = active_pool(*state);
    if (!pool || !read_auto_analyze(*pool)) return nullptr;
    return pool;
}

// Blocks until the pass has ended. The summary is dropped because nobody waits for it, so the log
// is the only place a failure shows.
void run_background_pass(const framework::AppHandle& app, std::shared_ptr<db::Pool> pool, AnalysisRunGuard guard,
                         const AnalysisTools& tools) {
    if (auto summary = run_library_pass(&app, std::move(pool), std::move(guard), tools); !summary)
        log::warn(kBackgroundLogTarget, "auto analyze run failed", {{"err", summary.error().to_string()}});
}

// The pass that re-measures what the lossless re-analysis marked; its summary is
// nobody's, a failure only logged.
void run_lossless_pass(const framework::AppHandle& app, std::shared_ptr<db::Pool> pool, AnalysisRunGuard guard,
                       const AnalysisTools& tools) {
    auto summary = run_library_pass(&app, std::move(pool), std::move(guard), tools);
    if (!summary) log::warn(kBackgroundLogTarget, "lossless re-analysis failed", {{"err", summary.error().to_string()}});
}

// `job` under the claimed run on the blocking pool (without a runtime, here and
// now). A job that never runs abandons the run.
void spawn_with_claim(const framework::AppHandle& app, AnalysisRunGuard guard,
                      std::function<void(AnalysisRunGuard)> job) {
    if (!app.runtime) {
        job(std::move(guard));
        return;
    }
    // std::function needs a callable that can be copied, so the single pending claim sits behind a
    // shared pointer. The claim is turned back into a guard only when a pool thread takes the job.
    auto pending = std::make_shared<PendingAnalysisRun>(std::move(guard));
    app.runtime->spawn_blocking([pending, job = std::move(job)] { job(pending->start()); });
}

}  // namespace

namespace {

// The ids whose files are local; a lookup of the network cache that throws
// fails the re-analysis with its own text rather than escaping the command.
tl::expected<std::vector<std::int64_t>, AppError> listed_local_ids(const std::vector<MeasuredFile>& files,
                                                                   const netlib::CachedFileLookup& cached) {
    try {
        return local_ids(files, cached);
    } catch (const std::exception& e) {
        return tl::unexpected(AppError::other(std::string("lossless re-analysis: listing the files failed: ") + e.what()));
    }
}

}  // namespace

// Lists, filters, then marks; a failure in either of the first two steps leaves the table
// untouched. The answer counts updated rows, not ids, so it is lower when an analysis row has
// disappeared since the listing.
tl::expected<std::int64_t, AppError> mark_lossless_stale(db::Pool& pool, const netlib::CachedFileLookup& cached) {
    auto files = measured_lossless(pool);
    if (!files) return tl::unexpected(AppError(std::move(files.error())));
    auto ids = listed_local_ids(*files, cached);
    if (!ids) return tl::unexpected(std::move(ids.error()));
    auto marked = mark_stale_cutoffs(pool, *ids);
    if (!marked) return tl::unexpected(AppError(std::move(marked.error())));
    return *marked;
}

void run_auto_analysis(const framework::AppHandle& app, const AnalysisTools& tools) {
    // Comes before begin_run, so a request with the setting off neither claims a run nor asks for
    // a re-run.
    auto pool = auto_analysis_pool(app);
    if (!pool) return;
    if (auto guard = begin_run(&app, true)) run_background_pass(app, std::move(pool), std::move(*guard), tools);
}

void spawn_claimed_analysis(const framework::AppHandle& app, AnalysisRunGuard guard) {
    // `app` is captured by value because the job can outlive the caller's reference. When the
    // second check finds no pool, the claimed guard simply ends with the lambda and no pass runs.
    spawn_with_claim(app, std::move(guard), [app](AnalysisRunGuard claimed) {
        // The profile or its setting may have changed while the job waited.
        if (auto pool = auto_analysis_pool(app))
            run_background_pass(app, std::move(pool), std::move(claimed), default_analysis_tools());
    });
}

void install_background_analysis(const framework::AppHandle& app) {
    if (!app.state) return;
    auto hook = std::make_shared<BackgroundAnalysisHook>();
    hook->spawn = [](const framework::AppHandle* handle) {
        // Without a runtime spawn_with_claim would run the whole pass on the asking thread, so the
        // hook does nothing then.
        if (handle == nullptr || !handle->runtime || !auto_analysis_pool(*handle)) return;
        if (auto guard = begin_run(handle, true)) spawn_claimed_analysis(*handle, std::move(*guard));
    };
    app.state->manage(std::move(hook));
}

// A missing profile is an error even when no run was claimed, because the lease comes first. The
// pool is fixed here: the pass works on this profile even if another becomes active before it
// starts, and it does not consult "audio.auto_analyze".
tl::expected<std::optional<std::int64_t>, AppError> reanalyze_lossless(const framework::AppHandle& app,
                                                                       AppState& state,
                                                                       std::optional<PendingAnalysisRun> claimed,
                                                                       AnalysisTools tools) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    std::shared_ptr<db::Pool> pool = std::move(*leased).into_pool();
    // None means that nothing was tried; a claimed run that found no rows answers 0 instead and
    // still starts its pass.
    if (!claimed) return std::optional<std::int64_t>{};
    // Started before marking, so the run is held while the rows change and no other pass can work
    // on them half way.
    AnalysisRunGuard guard = claimed->start();
    auto marked = mark_lossless_stale(*pool, tools.cached_file);
    if (!marked) return tl::unexpected(std::move(marked.error()));
    // The spawned pass owns the run from here until it ends.
    spawn_with_claim(app, std::move(guard), [app, pool, tools = std::move(tools)](AnalysisRunGuard held) {
        run_lossless_pass(app, pool, std::move(held), tools);
    });
    return std::optional<std::int64_t>(*marked);
}

}  // namespace larkspin::analysis
