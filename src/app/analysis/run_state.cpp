/*
 * Keeps the process-wide claim on the library analysis run. try_begin_run takes the claim, and an
 * AnalysisRunGuard carries it until its destructor either frees it or passes it to a follow-up
 * run. The claim, the remembered re-run and this file's writes to the cancel flag all happen under
 * one mutex, so a cancel applies to the run in flight or to none.
 */
#include "app/analysis/run_state.hpp"

#include <mutex>
#include <utility>

#include "app/analysis/background.hpp"
#include "app/analysis/storage.hpp"

namespace larkspin::analysis {

namespace {

struct RunState {
    std::mutex mutex;
    bool running = false;
    bool rerun_requested = false;
};

RunState RUN_STATE;

// The run has ended. True when its claim goes on to the background re-run asked
// for meanwhile, which starts with the cancel flag cleared; otherwise the run
// state is idle.
bool hand_over(bool can_follow) {
    auto& state = RUN_STATE;
    std::lock_guard lock(state.mutex);
    // A re-run request is used up here whatever the answer: after a cancel, or without a runtime
    // to spawn on, it is forgotten rather than kept for a later run.
    const bool again = can_follow && state.rerun_requested && !CANCEL_FLAG.load();
    state.rerun_requested = false;
    // `running` stays true on this branch, so no other caller can claim a run before the follow-up
    // starts.
    if (again) CANCEL_FLAG.store(false);
    else state.running = false;
    return again;
}

}  // namespace

bool try_begin_run(bool rerun_if_busy) {
    auto& state = RUN_STATE;
    std::lock_guard lock(state.mutex);
    if (!state.running) {
        state.running = true;
        CANCEL_FLAG.store(false);
        return true;
    }
    if (rerun_if_busy) state.rerun_requested = true;
    return false;
}

bool cancel_library_analysis() {
    auto& state = RUN_STATE;
    std::lock_guard lock(state.mutex);
    if (!state.running) return false;
    CANCEL_FLAG.store(true);
    return true;
}

void request_cancel() { (void)cancel_library_analysis(); }

AnalysisRunGuard::~AnalysisRunGuard() {
    if (!owns_) return;
    // hand_over has released the lock by now. The new guard adopts the claim that is still marked,
    // so it must not go through try_begin_run, which would find the run busy.
    if (hand_over(app_ && app_->runtime)) spawn_claimed_analysis(*app_, AnalysisRunGuard(app_));
}

void AnalysisRunGuard::abandon() noexcept {
    // Clearing `owns_` makes a second call do nothing and keeps the destructor from handing over a
    // claim that is already given up.
    if (!std::exchange(owns_, false)) return;
    auto& state = RUN_STATE;
    std::lock_guard lock(state.mutex);
    state.running = false;
    state.rerun_requested = false;
}

std::optional<AnalysisRunGuard> begin_run(const framework::AppHandle* app, bool rerun_if_busy) {
    if (!try_begin_run(rerun_if_busy)) return std::nullopt;
    std::optional<framework::AppHandle> copy;
    if (app != nullptr) copy = *app;
    return std::optional<AnalysisRunGuard>(std::in_place, std::move(copy));
}

std::optional<PendingAnalysisRun> claim_run(const framework::AppHandle* app, bool rerun_if_busy) {
    auto guard = begin_run(app, rerun_if_busy);
    if (!guard) return std::nullopt;
    return std::optional<PendingAnalysisRun>(std::in_place, std::move(*guard));
}

}  // namespace larkspin::analysis
