#pragma once
// The meeting point of a watched folder's change signals and its rescan loop:
// a count of pending empty signals and a single-use stop mark. Signals carry no
// data, so a burst costs only a counter increment each.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace larkspin::watcher {

class RescanInbox {
public:
    // Adds one pending signal; ignored once stopped. Never blocks for long.
    void signal();
    // Fires the stop mark; idempotent.
    void stop();
    bool stopped() const;

    enum class Wake : std::uint8_t { Stop, Signal, Timeout };
    // Waits for the stop mark or a signal, up to `limit` when given. The stop
    // mark wins over a pending signal, and a pending signal over the deadline.
    // A signal it reports is taken (all pending ones at once).
    Wake wait(std::chrono::milliseconds limit);
    Wake wait();

private:
    Wake take_locked();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t pending_ = 0;
    bool stopped_ = false;
};

}  // namespace larkspin::watcher
