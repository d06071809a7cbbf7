#pragma once
// What keeps the engine's automatic output rebuilds apart: the rebuild gate (at
// most one armed rebuild, none within 2 s of the last), the 3 s window after a
// device loss in which device events are left to the recovery, and the window
// that counts device-error rebuilds in exclusive mode (three in 12 s switch
// exclusive output off for the session). Each is thread-safe and short.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace larkspin::output {

using Clock = std::chrono::steady_clock;

class RebuildGate {
public:
    static constexpr auto kSettle = std::chrono::seconds(2);

    // Arms when not armed and 2 whole seconds have passed since the last start.
    bool try_arm(Clock::time_point now);
    // Ends an armed rebuild (whatever its outcome): last start = now, not armed.
    void release(Clock::time_point now);
    // Forgets the last start and disarms, so the next automatic rebuild may run.
    void clear();
    bool armed() const;

private:
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> last_start_;
    bool armed_ = false;
};

class DeviceLossWindow {
public:
    static constexpr auto kWindow = std::chrono::seconds(3);
    void note(Clock::time_point now);
    // True when a loss was noted less than 3 whole seconds ago.
    bool recovering(Clock::time_point now) const;

private:
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> at_;
};

class FlapWindow {
public:
    static constexpr auto kWindow = std::chrono::seconds(12);
    static constexpr std::uint32_t kLimit = 3;
    // Counts one device-error rebuild; true when this one reaches the limit.
    bool count(Clock::time_point now);
    void reset();

private:
    std::mutex mutex_;
    std::optional<Clock::time_point> start_;
    std::uint32_t count_ = 0;
};

}  // namespace larkspin::output
