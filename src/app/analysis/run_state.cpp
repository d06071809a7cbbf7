#include "app/analysis/run_state.hpp"

#include <mutex>

#include "app/analysis/storage.hpp"
#include "app/scan/background_analysis.hpp"

namespace larkspin::analysis {

namespace {

struct RunState {
    std::mutex mutex;
    bool running = false;
    bool rerun_requested = false;
};

RunState& run_state() {
    static RunState state;
    return state;
}

}  // namespace

bool try_begin_run(bool rerun_if_busy) {
    auto& state = run_state();
    std::lock_guard lock(state.mutex);
    if (!state.running) {
        state.running = true;
        cancel_flag().store(false);
        return true;
    }
    if (rerun_if_busy) state.rerun_requested = true;
    return false;
}

bool cancel_library_analysis() {
    auto& state = run_state();
    std::lock_guard lock(state.mutex);
    if (!state.running) return false;
    cancel_flag().store(true);
    return true;
}

AnalysisRunGuard::~AnalysisRunGuard() {
    if (!owns_) return;
    bool rerun = false;
    {
        auto& state = run_state();
        std::lock_guard lock(state.mutex);
        rerun = state.rerun_requested && !cancel_flag().load();
        state.running = false;
        state.rerun_requested = false;
    }
    if (rerun && app_) spawn_background_analysis(&*app_);
}

std::optional<AnalysisRunGuard> begin_run(const framework::AppHandle* app, bool rerun_if_busy) {
    if (!try_begin_run(rerun_if_busy)) return std::nullopt;
    std::optional<framework::AppHandle> copy;
    if (app != nullptr) copy = *app;
    return std::optional<AnalysisRunGuard>(std::in_place, std::move(copy));
}

}  // namespace larkspin::analysis
