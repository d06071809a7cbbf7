#pragma once
// The one library analysis run of the process: whether a run is in flight,
// whether a background run was asked for meanwhile, and the guard that the run
// holds until it ends on any path (cancellation and failure included).
#include <optional>

#include "platform/framework/app_handle.hpp"

namespace larkspin::analysis {

// Under the run lock: when no run is in flight, marks one and clears the cancel
// flag (true: the caller now makes the guard); otherwise remembers a background
// re-run when `rerun_if_busy` and answers false.
bool try_begin_run(bool rerun_if_busy);

// Sets the cancel flag when a run is in flight; answers whether one was.
bool cancel_library_analysis();

// The token of the run in flight. Dropping it makes the run state idle and, when a
// re-run was asked for and the run was not cancelled, starts a background run.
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

private:
    std::optional<framework::AppHandle> app_;
    bool owns_ = true;
};

// try_begin_run with the guard made on success.
std::optional<AnalysisRunGuard> begin_run(const framework::AppHandle* app, bool rerun_if_busy);

}  // namespace larkspin::analysis
