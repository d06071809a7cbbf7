#pragma once
// The cancel signal of one podcast download: a channel that holds one current
// value (cancelled or not) for any number of receivers. It closes when its last
// sender is gone, and closing wakes every receiver, so a download that waits on
// it never outlives the queue's record of it.
#include <chrono>
#include <memory>
#include <utility>

namespace larkspin::podcast {

namespace detail {
struct CancelSignal;
}

// Any thread; copies are further senders of the same signal.
class CancelSender {
public:
    CancelSender() = default;
    CancelSender(const CancelSender& other);
    CancelSender& operator=(const CancelSender& other);
    CancelSender(CancelSender&& other) noexcept = default;
    CancelSender& operator=(CancelSender&& other) noexcept;
    ~CancelSender();

    // Sets the value to cancelled and wakes every receiver. Never fails.
    void cancel() const;

private:
    friend std::pair<CancelSender, class CancelReceiver> cancel_signal();
    explicit CancelSender(std::shared_ptr<detail::CancelSignal> shared) : shared_(std::move(shared)) {}
    void release() noexcept;
    std::shared_ptr<detail::CancelSignal> shared_;
};

// Any thread; copies watch the same signal, each with its own last-seen value.
class CancelReceiver {
public:
    enum class Wake : unsigned char { Changed, Closed, TimedOut };

    CancelReceiver() = default;

    // The current value.
    bool cancelled() const;

    // Waits until the value changes from the one this receiver last saw, or the
    // signal closes, or `limit` passes. A change not yet seen answers at once.
    Wake wait_for(std::chrono::milliseconds limit);

private:
    friend std::pair<CancelSender, CancelReceiver> cancel_signal();
    explicit CancelReceiver(std::shared_ptr<detail::CancelSignal> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<detail::CancelSignal> shared_;
    unsigned long long seen_version_ = 0;
};

// A new open signal, not cancelled, with one sender and one receiver.
std::pair<CancelSender, CancelReceiver> cancel_signal();

}  // namespace larkspin::podcast
