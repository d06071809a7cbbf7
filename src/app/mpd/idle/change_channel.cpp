/*
 * Codes are numbered by a growing sequence and kept in a ring shared by the channel and its
 * receivers. Sending stores one code and wakes each registered eventfd; each receiver keeps its
 * own position and takes codes at its own pace. Every access to the shared state holds its mutex.
 */
#include "app/mpd/idle/change_channel.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace larkspin::mpd::idle {

// The ring of the last codes and the wake-up descriptors of the receivers, under
// one mutex so that a wake-up is never lost between a check and a wait.
struct ChangeChannelState {
    std::mutex mutex;
    std::array<IdleSubsystem, kChangeChannelCapacity> ring{};
    std::uint64_t sent = 0;  // sequence number of the next code sent
    bool closed = false;
    std::vector<int> notify_fds;
};

namespace {

// Wakes add up in the eventfd's counter, so several sends before a read leave it readable just
// once.
void wake_change_receiver(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

// One read sets the whole counter to zero; as the descriptor is non-blocking, it returns at once
// when no wake is pending.
void reset_change_receiver_wake(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
}

}  // namespace

ChangeReceiver::ChangeReceiver(std::shared_ptr<ChangeChannelState> state)
    : state_(std::move(state)), notify_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    const std::lock_guard lock(state_->mutex);
    next_ = state_->sent;
    if (notify_fd_ >= 0) state_->notify_fds.push_back(notify_fd_);
    if (state_->closed) wake_change_receiver(notify_fd_);
}

ChangeReceiver::~ChangeReceiver() {
    {
        const std::lock_guard lock(state_->mutex);
        // Removed under the lock before it is closed, so no send can write to a closed or reused
        // descriptor number.
        std::erase(state_->notify_fds, notify_fd_);
    }
    if (notify_fd_ >= 0) ::close(notify_fd_);
}

ChangeReceiver::Received ChangeReceiver::try_receive() {
    const std::lock_guard lock(state_->mutex);
    // With 70 sent, the ring holds 6 to 69: a receiver at 2 gets Lagged once, moves to 6 and reads
    // on from slot 6.
    const std::uint64_t oldest = state_->sent > kChangeChannelCapacity ? state_->sent - kChangeChannelCapacity : 0;
    if (next_ < oldest) {
        next_ = oldest;
        return {Status::Lagged};
    }
    if (next_ == state_->sent) {
        // The wake is not reset here, so a closed channel stays readable for later waits.
        if (state_->closed) return {Status::Closed};
        // Still under the lock, so the reset cannot swallow the wake of a code sent after the
        // check.
        reset_change_receiver_wake(notify_fd_);
        return {Status::Empty};
    }
    const IdleSubsystem code = state_->ring[next_ % kChangeChannelCapacity];
    ++next_;
    return {Status::Code, code};
}

ChangeChannel::ChangeChannel() : state_(std::make_shared<ChangeChannelState>()) {}

ChangeChannel::~ChangeChannel() { close(); }

void ChangeChannel::send(IdleSubsystem code) {
    const std::lock_guard lock(state_->mutex);
    if (state_->closed || state_->notify_fds.empty()) return;
    state_->ring[state_->sent % kChangeChannelCapacity] = code;
    ++state_->sent;
    for (const int fd : state_->notify_fds) wake_change_receiver(fd);
}

void ChangeChannel::note_queue_changed() {
    queue_version_.fetch_add(1);
    send(IdleSubsystem::Playlist);
}

void ChangeChannel::close() {
    const std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    for (const int fd : state_->notify_fds) wake_change_receiver(fd);
}

// The receiver shares ownership of the state, so it may outlive the channel and still take the
// codes left.
std::unique_ptr<ChangeReceiver> ChangeChannel::subscribe() { return std::make_unique<ChangeReceiver>(state_); }

}  // namespace larkspin::mpd::idle
