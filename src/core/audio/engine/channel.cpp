/*
 * Passes commands between threads through one mutex-guarded queue that both ends share. A send
 * queues its command under the lock, then wakes the receiver in two ways: through the condition
 * variable for recv and recv_for, and through the doorbell for a receiver asleep on that. The
 * sender count and receiver_alive tell each end when the other is gone.
 */
#include "core/audio/engine/channel.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace larkspin::audio {
namespace detail {

struct CommandQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<AudioCmd> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    // Never null: ring_on_send refuses an empty one, so senders ring it unchecked.
    std::shared_ptr<Doorbell> doorbell = std::make_shared<Doorbell>();
};

}  // namespace detail

std::pair<CommandSender, CommandReceiver> command_channel() {
    auto q = std::make_shared<detail::CommandQueue>();
    // Only copying a sender raises the count, so the first one is counted here.
    q->senders = 1;
    return {CommandSender(q), CommandReceiver(q)};
}

CommandSender::CommandSender(const CommandSender& other) : queue_(other.queue_) {
    if (queue_) {
        std::lock_guard lock(queue_->mutex);
        ++queue_->senders;
    }
}

CommandSender& CommandSender::operator=(const CommandSender& other) {
    if (this != &other) {
        // The copy counts itself; the move then releases the old channel and takes that count
        // over.
        CommandSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CommandSender& CommandSender::operator=(CommandSender&& other) noexcept {
    if (this != &other) {
        release();
        queue_ = std::move(other.queue_);
    }
    return *this;
}

CommandSender::~CommandSender() { release(); }

void CommandSender::release() noexcept {
    if (!queue_) return;
    std::shared_ptr<Doorbell> bell;
    {
        std::lock_guard lock(queue_->mutex);
        --queue_->senders;
        // Taken under the lock because ring_on_send may replace the bell at any time.
        bell = queue_->doorbell;
    }
    queue_->ready.notify_all();
    bell->ring();
    queue_.reset();
}

tl::expected<void, std::string_view> CommandSender::send(AudioCmd cmd) const {
    if (!queue_) return tl::unexpected(kChannelDisconnected);
    std::shared_ptr<Doorbell> bell;
    {
        std::lock_guard lock(queue_->mutex);
        // Checked under the same lock in which close clears the flag and empties the queue, so no
        // command slips in after a close.
        if (!queue_->receiver_alive) return tl::unexpected(kChannelDisconnected);
        queue_->queue.push_back(std::move(cmd));
        bell = queue_->doorbell;
    }
    queue_->ready.notify_one();
    bell->ring();
    return {};
}

bool CommandSender::connected() const {
    if (!queue_) return false;
    std::lock_guard lock(queue_->mutex);
    return queue_->receiver_alive;
}

CommandReceiver& CommandReceiver::operator=(CommandReceiver&& other) noexcept {
    if (this != &other) {
        close();
        queue_ = std::move(other.queue_);
    }
    return *this;
}

CommandReceiver::~CommandReceiver() { close(); }

void CommandReceiver::close() noexcept {
    if (!queue_) return;
    // Declared outside the locked block so that the dropped commands are destroyed after the mutex
    // is released.
    std::deque<AudioCmd> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->receiver_alive = false;
        dropped.swap(queue_->queue);
    }
    queue_.reset();
}

std::optional<AudioCmd> CommandReceiver::recv() {
    if (!queue_) return std::nullopt;
    std::unique_lock lock(queue_->mutex);
    queue_->ready.wait(lock, [&] { return !queue_->queue.empty() || queue_->senders == 0; });
    // Queued commands go first: with two queued and no sender left, two calls still return
    // commands and the third returns none.
    if (queue_->queue.empty()) return std::nullopt;
    AudioCmd cmd = std::move(queue_->queue.front());
    queue_->queue.pop_front();
    return cmd;
}

std::optional<AudioCmd> CommandReceiver::recv_for(std::chrono::milliseconds timeout) {
    if (!queue_) return std::nullopt;
    std::unique_lock lock(queue_->mutex);
    queue_->ready.wait_for(lock, timeout, [&] { return !queue_->queue.empty() || queue_->senders == 0; });
    // None means either a time-out or a closed channel; closed() tells them apart.
    if (queue_->queue.empty()) return std::nullopt;
    AudioCmd cmd = std::move(queue_->queue.front());
    queue_->queue.pop_front();
    return cmd;
}

std::optional<AudioCmd> CommandReceiver::try_recv() {
    if (!queue_) return std::nullopt;
    std::lock_guard lock(queue_->mutex);
    if (queue_->queue.empty()) return std::nullopt;
    AudioCmd cmd = std::move(queue_->queue.front());
    queue_->queue.pop_front();
    return cmd;
}

bool CommandReceiver::closed() const {
    if (!queue_) return true;
    std::lock_guard lock(queue_->mutex);
    return queue_->queue.empty() && queue_->senders == 0;
}

bool CommandReceiver::empty() const {
    if (!queue_) return true;
    std::lock_guard lock(queue_->mutex);
    return queue_->queue.empty();
}

std::shared_ptr<Doorbell> CommandReceiver::doorbell() const {
    if (!queue_) return nullptr;
    std::lock_guard lock(queue_->mutex);
    return queue_->doorbell;
}

void CommandReceiver::ring_on_send(std::shared_ptr<Doorbell> bell) {
    if (!queue_ || !bell) return;
    std::lock_guard lock(queue_->mutex);
    // A send that copied the old bell rings that one, but its command is already queued by then,
    // so the receiver must check the queue after this call and before it sleeps.
    queue_->doorbell = std::move(bell);
}

}  // namespace larkspin::audio
