/*
 * Implements the signal as one shared, mutex-guarded record that counts its senders and carries a
 * version number. cancel raises the version once, and the last release marks the record closed;
 * both then notify the waiting receivers. Each receiver compares the shared version with the one
 * it last saw, so a change made before it waits is not lost.
 */
#include "app/podcast/cancel_signal.hpp"

#include <condition_variable>
#include <mutex>

namespace larkspin::podcast {

namespace detail {

// Shared by every sender and receiver of one signal; all fields under `mutex`.
struct CancelSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    unsigned long long version = 0;  // raised on every change of the value
    std::size_t senders = 0;
    bool closed = false;
};

}  // namespace detail

std::pair<CancelSender, CancelReceiver> cancel_signal() {
    auto shared = std::make_shared<detail::CancelSignal>();
    // Set by hand because the private constructor used below does not count its sender.
    shared->senders = 1;
    return {CancelSender(shared), CancelReceiver(shared)};
}

CancelSender::CancelSender(const CancelSender& other) : shared_(other.shared_) {
    if (!shared_) return;
    const std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
}

CancelSender& CancelSender::operator=(const CancelSender& other) {
    // The temporary counts itself in, and the move assignment then gives up the old signal's
    // share.
    if (this != &other) *this = CancelSender(other);
    return *this;
}

CancelSender& CancelSender::operator=(CancelSender&& other) noexcept {
    // Without this test a self-move would release the very signal it should keep.
    if (this != &other) {
        release();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

CancelSender::~CancelSender() { release(); }

void CancelSender::release() noexcept {
    if (!shared_) return;
    {
        const std::lock_guard lock(shared_->mutex);
        if (--shared_->senders == 0) shared_->closed = true;
    }
    shared_->changed.notify_all();
    shared_.reset();
}

void CancelSender::cancel() const {
    if (!shared_) return;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->cancelled) return;
        shared_->cancelled = true;
        ++shared_->version;
    }
    shared_->changed.notify_all();
}

bool CancelReceiver::cancelled() const {
    if (!shared_) return false;
    const std::lock_guard lock(shared_->mutex);
    return shared_->cancelled;
}

CancelReceiver::Wake CancelReceiver::wait_for(std::chrono::milliseconds limit) {
    if (!shared_) return Wake::Closed;
    std::unique_lock lock(shared_->mutex);
    const bool woke = shared_->changed.wait_for(
        lock, limit, [&] { return shared_->version != seen_version_ || shared_->closed; });
    if (!woke) return Wake::TimedOut;
    // Tested before closed: after a cancel and the loss of the last sender, the first wait answers
    // Changed and the next one Closed.
    if (shared_->version != seen_version_) {
        seen_version_ = shared_->version;
        return Wake::Changed;
    }
    return Wake::Closed;
}

}  // namespace larkspin::podcast
