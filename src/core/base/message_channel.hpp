#pragma once
// An unbounded many-senders, one-receiver queue of messages into a worker thread
// that waits for nothing else: senders never wait, the receiver blocks until a
// message arrives or the channel is closed. Closing wakes the receiver, which
// drains what is queued first; sends after closing fail and drop the message.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace larkspin::base {

// Shared by every sender and the one receiving thread; any thread.
template <class Message>
class MessageChannel {
public:
    // Queues the message; false (the message dropped) once the channel is closed.
    bool send(Message message) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            queue_.push_back(std::move(message));
        }
        ready_.notify_one();
        return true;
    }

    // The next message, oldest first; none once the channel is closed and drained.
    // Blocks without a time limit. The receiving thread only.
    std::optional<Message> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return std::nullopt;
        Message next = std::move(queue_.front());
        queue_.pop_front();
        return next;
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> queue_;
    bool closed_ = false;
};

}  // namespace larkspin::base
