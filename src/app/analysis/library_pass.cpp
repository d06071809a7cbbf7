/*
 * Analyses every available track whose stored results are absent or outdated, one after another on
 * the calling thread. The work list is read once at the start; each result then goes into a batch
 * that is written when full and once more at the end. Between tracks the pass gives way to folder
 * scans and looks for a cancel or the program's exit. Progress goes two ways, as events to the
 * interface and as counts to the task registry.
 */
#include "app/analysis/library_pass.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/analysis/storage.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/scan/folder.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/base/program_stop.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/track_analysis/analyze_file.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::analysis {

namespace {

constexpr std::string_view kPassLogTarget = "larkspin::analysis::library";
constexpr std::chrono::milliseconds kPauseAfterTrack{25};

struct WorkRow {
    std::int64_t track_id = 0;
    std::string file_path;
};

// Picks tracks with no analysis, with an older analysis version, or lossless ones whose cut-off is
// absent or older. The NULL test on bandwidth_version is what brings back rows marked by the
// lossless re-analysis. The two placeholders are bound in this order: analysis version, then
// bandwidth version.
std::string selection_sql() {
    return std::string(
               "SELECT t.id, t.file_path FROM track t LEFT JOIN track_analysis ta ON ta.track_id = t.id "
               "WHERE t.is_available = 1 AND (ta.track_id IS NULL OR ta.analysis_version IS NULL OR "
               "ta.analysis_version < ? OR (") +
           std::string(kLosslessCondition) +
           " AND (ta.bandwidth_version IS NULL OR ta.bandwidth_version < ?))) ORDER BY t.id";
}

tl::expected<std::vector<WorkRow>, DatabaseError> select_work(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<WorkRow>, DatabaseError> {
        auto stmt = conn.prepare(selection_sql());
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto bound = stmt->bind_all(kAnalysisVersion, kBandwidthVersion); !bound)
            return tl::unexpected(bound.error());
        std::vector<WorkRow> rows;
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) break;
            rows.push_back({stmt->column_int64(0), stmt->column_text(1).value_or(std::string())});
        }
        return rows;
    });
}

// A throwing analysis costs only its track, like a failed one.
tl::expected<AnalysisResult, std::string> analyse_guarded(const AnalysisTools& tools, const std::filesystem::path& path,
                                                          bool& panicked) {
    // Tells a thrown failure from a returned one for the log text; both count the same.
    panicked = false;
    try {
        return tools.analyze(path);
    } catch (const std::exception& e) {
        panicked = true;
        return tl::unexpected(std::string(e.what()));
    } catch (...) {
        panicked = true;
        return tl::unexpected(std::string("unknown failure"));
    }
}

// State of one pass, meant for a single run() call. It keeps references to the pool and the tools,
// so both must outlive it. `processed_` includes the failed tracks, and a result that later cannot
// be stored raises only `failed_`.
class LibraryPass {
public:
    LibraryPass(const framework::AppHandle* app, db::Pool& pool, const AnalysisTools& tools)
        : app_(app), pool_(pool), tools_(tools) {
        batch_.reserve(kAnalysisBatchSize);
    }

    void register_task() {
        // The total is 0 because the rows have not been selected yet; run() reports the real one.
        if (app_ != nullptr) task_ = tasks::start_if_managed(*app_, TaskKind::Analysis, 0, [] { request_cancel(); });
    }

    LibraryAnalysisSummary run(const std::vector<WorkRow>& rows) {
        total_ = static_cast<std::uint32_t>(rows.size());
        report_task_progress();
        for (const auto& row : rows) {
            if (stop_requested()) break;
            wait_for_scans();
            // Asked again because the wait for a scan can be long and a stop may arrive during it.
            if (stop_requested()) break;
            // Sent before the analysis, so the counts leave out the track it names: the first
            // event says 0 processed.
            emit_progress(row.track_id);
            analyse_one(row);
        }
        // Runs after a stop too, so results already measured are kept. Nothing in this class
        // clears `batch_`, so persist_batch has to leave it empty.
        failed_ += persist_batch(pool_, batch_);
        // Ten processed and ten failed changed nothing, so no refresh follows. Tracks without a
        // local copy count as processed and are enough to cause one.
        if (processed_ > failed_) refresh_smart_playlists();
        emit_progress(std::nullopt);
        task_.reset();
        return {processed_, failed_, 0, cancelled_};
    }

private:
    // Both kinds of stop set `cancelled_`. Each message is logged once, since run() leaves its
    // loop on the first true.
    bool stop_requested() {
        if (base::program_stop_requested()) {
            cancelled_ = true;
            log::info(kPassLogTarget, "library analysis stopped: the program is closing",
                      {{"processed", processed_}, {"total", total_}});
            return true;
        }
        if (!CANCEL_FLAG.load()) return false;
        cancelled_ = true;
        log::info(kPassLogTarget, "library analysis cancelled by user", {{"processed", processed_}, {"total", total_}});
        return true;
    }

    void analyse_one(const WorkRow& row) {
        // A track with no local copy is counted and passed over without a failure, a task update
        // or the pause; nothing is stored, so the next pass selects it again.
        const auto local = netlib::local_path_for(row.file_path, tools_.cached_file);
        if (!local) {
            ++processed_;
            return;
        }
        bool panicked = false;
        auto result = analyse_guarded(tools_, *local, panicked);
        // A file the exit left half read is no failure: the next pass reads it.
        if (!result && base::program_stop_requested()) return;
        if (result) {
            // Stamped when the analysis ends, not when the batch is written.
            batch_.push_back({row.track_id, clock::now_ms(), std::move(*result)});
            if (batch_.size() >= kAnalysisBatchSize) failed_ += persist_batch(pool_, batch_);
        } else {
            log::warn(kPassLogTarget, panicked ? "analyze task panicked" : "analyze track failed",
                      {{"track_id", row.track_id}, {"err", result.error()}});
            ++failed_;
        }
        ++processed_;
        report_task_progress();
        (void)clock::pause_unless_stopping(kPauseAfterTrack);
    }

    void report_task_progress() {
        // Empty when there is no app handle or the registry gave no task; the pass runs the same
        // without it.
        if (task_) task_->set_progress(processed_, total_);
    }

    void emit_progress(std::optional<std::int64_t> current) const {
        if (app_ != nullptr)
            app_->emit(kAnalysisProgressEvent,
                       wire::to_json(AnalysisProgress{processed_, total_, current, failed_}));
    }

    void refresh_smart_playlists() {
        if (app_ == nullptr || !app_->state) return;
        const auto hooks = app_->state->try_get<scan::folder::LibraryChangeHooks>();
        if (hooks && hooks->refresh_later) hooks->refresh_later(pool_, app_);
    }

    const framework::AppHandle* app_;
    db::Pool& pool_;
    const AnalysisTools& tools_;
    std::optional<TaskHandle> task_;
    std::vector<PendingAnalysisRow> batch_;
    std::uint32_t total_ = 0;
    std::uint32_t processed_ = 0;
    std::uint32_t failed_ = 0;
    bool cancelled_ = false;
};

}  // namespace

AnalysisTools default_analysis_tools() { return {analyze_file, netlib::cached_copy_path}; }

tl::expected<LibraryAnalysisSummary, AppError> run_library_pass(const framework::AppHandle* app,
                                                                std::shared_ptr<db::Pool> pool,
                                                                AnalysisRunGuard guard, const AnalysisTools& tools) {
    // Holds the claim on every way out. Declared before `pass`, it is destroyed after it, so the
    // task handle is gone before the run is given up.
    const AnalysisRunGuard held = std::move(guard);
    LibraryPass pass(app, *pool, tools);
    pass.register_task();
    auto rows = select_work(*pool);
    // Returns before any progress event; the registered task ends with `pass`.
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return pass.run(*rows);
}

}  // namespace larkspin::analysis
