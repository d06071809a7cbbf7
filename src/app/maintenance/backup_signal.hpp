#pragma once
// The wake-up between the backup settings and the backup schedule: a
// notification that keeps one permit when nobody waits, and a generation counter
// that every saved settings change raises. One per process, in the managed state;
// any thread may wake it, only the schedule takes its permits.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace larkspin::backup {

class BackupSignal {
public:
    // Raises the generation, then wakes (the order a woken waiter relies on).
    void settings_changed();
    // Stores the one permit (several wake-ups store one) and tells the listener.
    void wake();
    std::uint64_t generation() const { return generation_.load(); }

    // Takes the stored permit: true when a wake-up came since the last one taken.
    bool take_permit();

    // Called on the waking thread after every wake-up, outside the lock; the
    // schedule's, which takes the permit when one of its waits listens for it.
    void set_listener(std::function<void()> listener);

private:
    std::mutex mutex_;
    bool permit_ = false;
    std::function<void()> listener_;
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace larkspin::backup
