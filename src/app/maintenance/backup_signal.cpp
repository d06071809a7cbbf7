#include "app/maintenance/backup_signal.hpp"

#include "core/base/clock.hpp"

namespace larkspin::backup {

void BackupSignal::settings_changed() {
    generation_.fetch_add(1, std::memory_order_seq_cst);
    wake();
}

void BackupSignal::wake() {
    {
        std::lock_guard lock(mutex_);
        permit_ = true;
    }
    cv_.notify_all();
}

BackupSignal::WaitEnd BackupSignal::wait_until(std::int64_t deadline_ms, bool has_deadline) {
    std::unique_lock lock(mutex_);
    // Without a deadline, a year at a time: far enough, and no overflow in the wait.
    constexpr std::int64_t kYearMs = 365LL * 86'400'000;
    for (;;) {
        if (stopped_) return WaitEnd::Stopped;
        if (permit_) {
            permit_ = false;
            return WaitEnd::Woken;
        }
        const std::int64_t now = clock::monotonic_ms();
        if (has_deadline && now >= deadline_ms) return WaitEnd::TimedOut;
        clock::wait_until_monotonic(cv_, lock, has_deadline ? deadline_ms : now + kYearMs);
    }
}

void BackupSignal::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool BackupSignal::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace larkspin::backup
