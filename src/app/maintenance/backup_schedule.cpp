#include "app/maintenance/backup_schedule.hpp"

#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_run.hpp"
#include "app/maintenance/backup_signal.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::backup {

namespace {

constexpr std::string_view kScheduleLogTarget = "larkspin::backup";
constexpr std::string_view kScheduleThreadName = "larkspin-backup";

using WaitEnd = BackupSignal::WaitEnd;

// Waits until `deadline` on the program's clock; wake-ups do not end it.
bool pause_until(BackupSignal& signal, std::int64_t deadline) {
    for (;;) {
        const WaitEnd end = signal.wait_until(deadline);
        if (end == WaitEnd::Stopped) return false;
        if (end == WaitEnd::TimedOut) return true;
    }
}

// The hour after a cancelled or failed run: a wake-up that brings no settings
// change keeps the same deadline. False once the schedule is stopping.
bool pause_through_wakes(BackupSignal& signal, std::int64_t ms) {
    return pause_until(signal, clock::monotonic_ms() + ms);
}

bool back_off(BackupSignal& signal) {
    const std::uint64_t generation = signal.generation();
    const std::int64_t deadline = clock::monotonic_ms() + kBackOffMs;
    for (;;) {
        const WaitEnd end = signal.wait_until(deadline);
        if (end == WaitEnd::Stopped) return false;
        if (end == WaitEnd::TimedOut || signal.generation() != generation) return true;
    }
}

}  // namespace

std::shared_ptr<BackupSchedule> BackupSchedule::start(framework::AppHandle app, std::shared_ptr<BackupSignal> signal) {
    std::shared_ptr<BackupSchedule> schedule(new BackupSchedule(std::move(app), std::move(signal)));
    schedule->thread_ = std::thread([raw = schedule.get()] {
        base::set_current_thread_name(kScheduleThreadName);
        raw->loop();
    });
    return schedule;
}

BackupSchedule::BackupSchedule(framework::AppHandle app, std::shared_ptr<BackupSignal> signal)
    : app_(std::move(app)), signal_(std::move(signal)), started_ms_(clock::monotonic_ms()) {}

BackupSchedule::~BackupSchedule() {
    halt_.store(true);
    signal_->stop();
    if (thread_.joinable()) thread_.join();
}

void BackupSchedule::loop() {
    BackupSignal& signal = *signal_;
    if (!pause_until(signal, started_ms_ + kStartupDelayMs)) return;
    for (;;) {
        auto state = app_.state ? app_.state->try_get<AppState>() : nullptr;
        if (!state) {
            log::warn(kScheduleLogTarget, "backup loop: AppState unavailable, retrying");
            if (!pause_through_wakes(signal, kStateRetryMs)) return;
            continue;
        }
        auto config = read_config(*state);
        if (!config) {
            log::warn(kScheduleLogTarget, "backup loop: read_config failed", {{"err", config.error().to_string()}});
            if (!pause_through_wakes(signal, kSettingsRetryMs)) return;
            continue;
        }
        if (!config->enabled) {
            if (signal.wait_until(0, false) == WaitEnd::Stopped) return;
            continue;
        }
        if (config->last_run_at != 0) {
            const std::int64_t remaining = config->last_run_at + config->interval_days * kDayMs - clock::now_ms();
            if (remaining > 0) {
                const WaitEnd end = signal.wait_until(clock::monotonic_ms() + remaining);
                if (end == WaitEnd::Stopped) return;
                if (end == WaitEnd::Woken) continue;
            }
        }
        auto fresh = read_config(*state);
        if (!fresh) {
            log::warn(kScheduleLogTarget, "backup loop: re-read failed", {{"err", fresh.error().to_string()}});
            continue;
        }
        if (!fresh->enabled) continue;
        auto ran = run(app_, *state, *fresh, &halt_);
        state.reset();
        if (halt_.load()) return;
        if (!ran) {
            log::warn(kScheduleLogTarget, "auto backup run failed", {{"err", ran.error().to_string()}});
            if (!back_off(signal)) return;
            continue;
        }
        log::info(kScheduleLogTarget, "auto backup run finished",
                  {{"count", static_cast<std::uint64_t>(ran->created.size())}, {"failed", ran->failed}});
        if (ran->cancelled) {
            log::info(kScheduleLogTarget, "auto backup cancelled; backing off before reconsidering");
            if (!back_off(signal)) return;
            continue;
        }
        app_.emit(kCompletedEvent, wire::to_json(*ran));
    }
}

}  // namespace larkspin::backup
