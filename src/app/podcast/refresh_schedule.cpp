/*
 * Works out when the next automatic pass is due and carries the signal that cuts a wait short.
 * due_state reads the profile's settings into a ScheduleState; wait_for turns that into a wait,
 * and pass_due judges a fresh state after the wait. The wake signal is one process-wide object
 * under a mutex, which keeps a wake that comes before a listener is set.
 */
#include "app/podcast/refresh_schedule.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/podcast/store.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"

namespace larkspin::podcast::schedule {

namespace {

constexpr std::string_view kScheduleLog = "larkspin::podcast";

struct WakeSignal {
    std::mutex mutex;
    std::function<void()> listener;
    bool stored = false;
};

WakeSignal& wake_signal() {
    static WakeSignal PODCAST_SCHEDULE_WAKE;
    return PODCAST_SCHEDULE_WAKE;
}

template <class E>
ScheduleState unreadable(const E& error) {
    log::warn(kScheduleLog, "podcast schedule: settings not read, looking again soon", {{"err", error.message}});
    return ScheduleState{ScheduleState::Kind::Unreadable, 0};
}

}  // namespace

ScheduleState due_state(const AppState& state) {
    auto pool = state.profile_pool();
    // Without a pool there is nothing to time, so this is Off, the same as podcasts switched off,
    // and a wake has to end the wait.
    if (!pool) return ScheduleState{};
    auto enabled = store::podcasts_enabled(**pool);
    if (!enabled) return unreadable(enabled.error());
    if (!*enabled) return ScheduleState{};
    auto since = store::since_last_check(**pool);
    if (!since) return unreadable(since.error());
    if (!*since) return ScheduleState{ScheduleState::Kind::Never, 0};
    return ScheduleState{ScheduleState::Kind::Elapsed, **since};
}

std::optional<std::chrono::milliseconds> wait_for(const ScheduleState& state) {
    switch (state.kind) {
        case ScheduleState::Kind::Off: return std::nullopt;
        case ScheduleState::Kind::Unreadable: return kSettingsRetry;
        case ScheduleState::Kind::Never: return kShortestWait;
        case ScheduleState::Kind::Elapsed: break;
    }
    const std::chrono::milliseconds elapsed{state.elapsed_ms};
    if (elapsed > kRefreshInterval) return kShortestWait;
    // At 20,000,000 ms elapsed, 1,600,000 ms are left to wait; at 21,400,000 the 200,000 left are
    // raised to the 300,000 minimum.
    return std::max(kRefreshInterval - elapsed, kShortestWait);
}

bool pass_due(const ScheduleState& state) {
    if (state.kind == ScheduleState::Kind::Never) return true;
    if (state.kind != ScheduleState::Kind::Elapsed) return false;
    // True from 21,300,000 ms on. A full pass recorded during the wait makes the elapsed time
    // small again, and the answer is then false.
    return kRefreshInterval - std::chrono::milliseconds{state.elapsed_ms} <= kShortestWait;
}

void wake() {
    auto& signal = wake_signal();
    std::function<void()> listener;
    {
        std::lock_guard lock(signal.mutex);
        if (!signal.listener) {
            signal.stored = true;
            return;
        }
        // The copy is called after the lock is released, so a listener that calls wake or
        // set_wake_listener does not deadlock on the mutex.
        listener = signal.listener;
    }
    listener();
}

bool set_wake_listener(std::function<void()> on_wake) {
    auto& signal = wake_signal();
    std::lock_guard lock(signal.mutex);
    signal.listener = std::move(on_wake);
    // Set and read under one lock, so a wake is either reported here, once, or goes to the new
    // listener.
    return std::exchange(signal.stored, false);
}

}  // namespace larkspin::podcast::schedule
