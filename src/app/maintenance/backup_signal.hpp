#pragma once
// The wake-up between the backup settings and the backup schedule: a
// notification that keeps one permit when nobody waits, and a generation counter
// that every saved settings change raises. One per process, in the managed state;
// any thread may wake it, only the schedule waits on it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace larkspin::backup {

class BackupSignal {
public:
    enum class WaitEnd { Woken, TimedOut, Stopped };

    // Raises the generation, then wakes (the order a woken waiter relies on).
    void settings_changed();
    // Releases the waiter, or stores the one permit for the next wait.
    void wake();
    std::uint64_t generation() const { return generation_.load(); }

    // Until woken (a stored permit ends it at once), until clock::monotonic_ms()
    // reaches `deadline_ms` (none: no deadline), or until stop(). Blocks.
    WaitEnd wait_until(std::int64_t deadline_ms, bool has_deadline = true);

    // Ends every wait for good (the process is ending).
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool permit_ = false;
    bool stopped_ = false;
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace larkspin::backup
