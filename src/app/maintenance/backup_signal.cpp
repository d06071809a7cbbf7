/*
 * Pairs a count of settings changes with a wake-up that is kept as a flag, so one sent while
 * nobody waits is not lost.
 */
#include "app/maintenance/backup_signal.hpp"

#include <utility>

namespace larkspin::backup {

void BackupSignal::settings_changed() {
    generation_.fetch_add(1, std::memory_order_seq_cst);
    wake();
}

void BackupSignal::wake() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        permit_ = true;
        // Copied out because a listener that calls take_permit would otherwise lock this mutex
        // twice.
        listener = listener_;
    }
    if (listener) listener();
}

bool BackupSignal::take_permit() {
    std::lock_guard lock(mutex_);
    return std::exchange(permit_, false);
}

void BackupSignal::set_listener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

}  // namespace larkspin::backup
