/*
 * Moves the shared engine flags between free, running and running with a follow-up marked. Every
 * change of `running` happens under the engine lock, so two callers cannot both claim a pass; a
 * successful try_begin must be paired with hand_over or release.
 */
#include "app/enrichment/engine_control.hpp"

#include <mutex>

#include "app/enrichment/engine_flags.hpp"

namespace larkspin::enrichment::engine {

namespace {

// Under the engine lock: the engine now serves a new pass.
void start_fresh(EngineFlags& state) {
    // The caller must hold the lock. Clearing the stop flags here keeps a stop meant for the
    // previous pass from ending the new one.
    state.running = true;
    state.rerun_requested = false;
    state.user_stop = false;
    state.abort = false;
}

}  // namespace

bool try_begin(bool rerun_if_running) {
    auto& state = engine_flags();
    std::lock_guard lock(state.lock);
    if (state.running) {
        if (rerun_if_running) state.rerun_requested = true;
        return false;
    }
    start_fresh(state);
    return true;
}

void request_cancel() {
    auto& state = engine_flags();
    std::lock_guard lock(state.lock);
    if (!state.running) return;
    state.abort = true;
    state.rerun_requested = true;
}

bool request_stop() {
    auto& state = engine_flags();
    std::lock_guard lock(state.lock);
    if (!state.running) return false;
    state.user_stop = true;
    return true;
}

bool is_running() {
    auto& state = engine_flags();
    std::lock_guard lock(state.lock);
    return state.running;
}

bool hand_over() {
    auto& state = engine_flags();
    std::lock_guard lock(state.lock);
    // Checked and restarted under one lock, so no other try_begin can slip in between. With both a
    // follow-up and a user stop set, the stop wins and the engine is freed.
    if (state.rerun_requested && !state.user_stop.load()) {
        start_fresh(state);
        return true;
    }
    state.running = false;
    state.rerun_requested = false;
    return false;
}

void release() {
    auto& state = engine_flags();
    std::lock_guard lock(state.lock);
    state.running = false;
    state.rerun_requested = false;
}

bool stop_or_cancel_requested() {
    const auto& state = engine_flags();
    return state.user_stop.load() || state.abort.load();
}

}  // namespace larkspin::enrichment::engine
