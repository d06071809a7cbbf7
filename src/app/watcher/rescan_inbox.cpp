/*
 * Guards a counter and a stop flag with one mutex, and notifies after releasing it so that a woken
 * thread does not run into a held lock.
 */
#include "app/watcher/rescan_inbox.hpp"

namespace larkspin::watcher {

void RescanInbox::signal() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        ++pending_;
    }
    wake_.notify_all();
}

void RescanInbox::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

bool RescanInbox::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

// Call with mutex_ held. Five signals before a wait come back as one Signal.
RescanInbox::Wake RescanInbox::take_locked() {
    if (stopped_) return Wake::Stop;
    if (pending_ > 0) {
        pending_ = 0;
        return Wake::Signal;
    }
    return Wake::Timeout;
}

RescanInbox::Wake RescanInbox::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a signal sent between two waits is not lost.
    wake_.wait_for(lock, limit, [this] { return stopped_ || pending_ > 0; });
    return take_locked();
}

RescanInbox::Wake RescanInbox::wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopped_ || pending_ > 0; });
    return take_locked();
}

}  // namespace larkspin::watcher
