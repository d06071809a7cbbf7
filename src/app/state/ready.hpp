#pragma once
// The interface's report that it has drawn itself, and the process-wide notifier
// through which that report reaches the main-window reveal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace larkspin::ready {

// Keeps at most one stored permit: a report that arrives while nobody waits
// satisfies the next wait; further reports before that add nothing. Thread-safe.
class Notifier {
public:
    using Waiter = std::function<void()>;

    // Runs `waiter` once a report arrives, at once (on this thread) when one is
    // stored. Returns an id for cancel(), 0 when it already ran.
    std::uint64_t wait_ready(Waiter waiter);
    // Drops a waiting waiter; false when it already ran. A cancelled wait takes
    // nothing, so a report that comes later is still stored.
    bool cancel(std::uint64_t id);
    // Wakes the oldest waiter (outside the lock), or stores the permit.
    void notify();

    Notifier();
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Notifier& process_notifier();

// Fixes the launch instant (the first call does; later calls change nothing).
void touch_launch_instant();
// Whole milliseconds since the launch instant.
std::uint64_t since_launch_ms();

// Records one ready report: disarms the renderer marker, logs the interface's
// timings, signals the notifier.
void report_ready(std::string_view source, std::optional<std::uint64_t> since_navigation_ms,
                  std::optional<std::uint64_t> bundle_ms, std::optional<std::uint64_t> i18n_ms);

}  // namespace larkspin::ready
