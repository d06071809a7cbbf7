#pragma once
// The interface's report that it has drawn itself, and the process-wide hand-off
// record through which that report reaches the main-window reveal.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace larkspin::ready {

// The process's hand-off record between the interface's ready report and the
// main-window reveal. Its signal keeps at most one stored permit: a report that
// arrives while nobody waits satisfies the next wait; further reports before
// that add nothing. Thread-safe.
class SplashHandoff {
public:
    using Waiter = std::function<void()>;

    // The process-wide record, made on first use (its launch instant then).
    static SplashHandoff& get();

    // Runs `waiter` once a signal arrives, at once (on this thread) when a permit
    // is stored, using it up. Returns an id for cancel(), 0 when it already ran.
    std::uint64_t wait_ready(Waiter waiter);
    // Drops a waiting waiter; false when it already ran. A cancelled wait takes
    // nothing, so a signal that comes later is still stored.
    bool cancel(std::uint64_t id);
    // Wakes the oldest waiter (outside the lock), or stores the permit.
    void signal_ready();

    std::chrono::steady_clock::time_point launched_at() const { return launched_at_; }

    SplashHandoff();
    ~SplashHandoff();
    SplashHandoff(const SplashHandoff&) = delete;
    SplashHandoff& operator=(const SplashHandoff&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::chrono::steady_clock::time_point launched_at_;
};

enum class ReadyOutcome { Ready, TimedOut };

// Waits on `io` for a signal of `handoff` or for `timeout`, whichever comes
// first, and calls `done` once with which it was, on one of `io`'s threads (at
// once, on this thread, when a permit is stored). The loser is dropped: the
// timer is cancelled, or the wait unregistered without using a permit; a signal
// that woke the wait after the timer had decided is stored again. The wait holds
// nothing of the caller's past the end of `io`.
void wait_ready_or_timeout(boost::asio::io_context& io, SplashHandoff& handoff, std::chrono::milliseconds timeout,
                           std::function<void(ReadyOutcome)> done);

// Fixes the launch instant (the first call does; later calls change nothing).
void touch_launch_instant();
// Whole milliseconds since the launch instant (fixed by this call when nothing
// fixed it before).
std::uint64_t since_launch_ms();

// Records one ready report: disarms the renderer marker, logs the interface's
// timings, signals the notifier.
void report_ready(std::string_view source, std::optional<std::uint64_t> since_navigation_ms,
                  std::optional<std::uint64_t> bundle_ms, std::optional<std::uint64_t> i18n_ms);

}  // namespace larkspin::ready
