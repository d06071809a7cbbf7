#pragma once
// The scrobble worker: its own thread "larkspin-scrobble", a first pass 5 seconds
// after start, then a pass on every 30-second mark; marks missed during a slow
// pass are skipped, not caught up. Offline mode skips passes. Waits use the
// program's clock, so tests move time instead of waiting.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/scrobbler/drain.hpp"

namespace larkspin::scrobbler {

inline constexpr std::int64_t kFirstPassDelayMs = 5'000;
inline constexpr std::int64_t kPassPeriodMs = 30'000;

// The first mark of the `period` grid that begins at `origin` lying after `now`.
std::int64_t next_mark_after(std::int64_t origin, std::int64_t now, std::int64_t period);

class ScrobbleWorker {
public:
    // Starts the thread. Throws std::system_error when it cannot be started.
    explicit ScrobbleWorker(ScrobbleServices services);
    // Ends the wait at once, and a pass under way after its current request. Joins.
    ~ScrobbleWorker();
    ScrobbleWorker(const ScrobbleWorker&) = delete;
    ScrobbleWorker& operator=(const ScrobbleWorker&) = delete;

    // Marks reached so far, offline ones included (for tests waiting on one).
    std::uint64_t passes() const;

private:
    void run();
    // Waits until monotonic `deadline`; false when asked to stop.
    bool wait_until(std::int64_t deadline);

    ScrobbleServices services_;
    // The first mark, taken when the worker is made: its schedule counts from then.
    const std::int64_t origin_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;       // under mutex_
    std::atomic<bool> stop_requested_{false};  // read by the pass between requests
    std::uint64_t passes_ = 0;    // under mutex_
    std::thread thread_;
};

}  // namespace larkspin::scrobbler
