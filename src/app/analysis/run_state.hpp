#pragma once
// The one library analysis run of the process: whether a run is in flight,
// whether a background run was asked for meanwhile, and the guard that the run
// holds until it ends on any path (cancellation and failure included). A run is
// claimed when it is asked for, on the asking thread, not when a pool thread
// gets to it, and a run that ends with a background re-run due hands its claim
// straight to that re-run: a cancel can never fall between a request and the
// run that serves it.
#include <optional>

#include "platform/framework/app_handle.hpp"

namespace larkspin::analysis {

// Under the run lock: when no run is in flight, marks one and clears the cancel
// flag (true: the caller now makes the guard); otherwise remembers a background
// re-run when `rerun_if_busy` and answers false.
bool try_begin_run(bool rerun_if_busy);

// Sets the cancel flag when a run is in flight; answers whether one was.
bool cancel_library_analysis();

// The cancel action of the "analysis" task: the same request, its answer unused.
void request_cancel();

// The token of the run in flight. Dropping it ends the run: when a re-run was
// asked for and the run was not cancelled, the claim goes on to a background run
// (with the cancel flag cleared) on the application's blocking pool; otherwise
// the run state is idle.
class AnalysisRunGuard {
public:
    // Only after try_begin_run answered true.
    explicit AnalysisRunGuard(std::optional<framework::AppHandle> app) : app_(std::move(app)) {}
    AnalysisRunGuard(AnalysisRunGuard&& other) noexcept : app_(std::move(other.app_)), owns_(other.owns_) {
        other.owns_ = false;
    }
    AnalysisRunGuard& operator=(AnalysisRunGuard&&) = delete;
    AnalysisRunGuard(const AnalysisRunGuard&) = delete;
    AnalysisRunGuard& operator=(const AnalysisRunGuard&) = delete;
    ~AnalysisRunGuard();

    // The claimed run never started: the run state is idle at once and no re-run
    // starts. The guard holds nothing afterwards.
    void abandon() noexcept;

private:
    std::optional<framework::AppHandle> app_;
    bool owns_ = true;
};

// A claimed run whose job waits for a pool thread. Dropped before its job took
// the guard (the runtime shut down), it abandons the run.
class PendingAnalysisRun {
public:
    explicit PendingAnalysisRun(AnalysisRunGuard guard) : guard_(std::move(guard)) {}
    PendingAnalysisRun(PendingAnalysisRun&&) noexcept = default;
    PendingAnalysisRun& operator=(PendingAnalysisRun&&) = delete;
    PendingAnalysisRun(const PendingAnalysisRun&) = delete;
    PendingAnalysisRun& operator=(const PendingAnalysisRun&) = delete;
    ~PendingAnalysisRun() {
        if (guard_) guard_->abandon();
    }

    // The job has started: the guard it runs under. Once only.
    AnalysisRunGuard start() {
        AnalysisRunGuard guard = std::move(*guard_);
        guard_.reset();
        return guard;
    }

private:
    std::optional<AnalysisRunGuard> guard_;
};

// try_begin_run with the guard made on success.
std::optional<AnalysisRunGuard> begin_run(const framework::AppHandle* app, bool rerun_if_busy);

// begin_run for a job still to be queued.
std::optional<PendingAnalysisRun> claim_run(const framework::AppHandle* app, bool rerun_if_busy);

}  // namespace larkspin::analysis
