#pragma once
// The program's one clock. Every time stamp the program records itself (rows
// written, plays, syncs) and every periodic decision (the 250 ms task-event
// throttle, the daily log date) reads it, so tests can replace it with a
// settable clock and check periodic behaviour without waiting. It also owns the
// program's one timed pause, for the same reason.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace larkspin::clock {

// Current wall-clock time in Unix milliseconds (whole seconds × 1000 plus the
// sub-second part truncated to milliseconds). Any thread; never fails. A system
// clock set before 1970 is not handled.
std::int64_t now_ms() noexcept;

// A monotonic reading in milliseconds, for measuring intervals ("at most once per
// 250 ms"). Its origin is arbitrary; only differences mean anything.
std::int64_t monotonic_ms() noexcept;

// monotonic_ms() rounded up rather than down, for the start of a time limit: a
// limit counted from it never ends before its full length has passed. A test
// clock answers its own value.
std::int64_t monotonic_ms_rounded_up() noexcept;

// now_ms() + seconds × 1000, or nothing when seconds ≤ 0 or the result does not fit
// in a signed 64-bit integer.
std::optional<std::int64_t> expiry_after_secs(std::int64_t seconds) noexcept;

// Replaces the clock for the lifetime of this object: now_ms() and monotonic_ms()
// both answer the value held here until it is destroyed (now_ms() plus the wall
// clock's shift, 0 until shift_wall). For tests only; one at a time (creating a
// second while one is active is a programming error and aborts). The object may
// be read from any thread while it is active.
class ScopedTestClock {
public:
    explicit ScopedTestClock(std::int64_t start_ms);
    ~ScopedTestClock();
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;

    // Both clocks to `ms`; the wall clock's shift goes back to 0.
    void set(std::int64_t ms) noexcept;
    void advance(std::int64_t delta_ms) noexcept;
    // Moves now_ms() alone, as a correction of the system clock does, or a
    // suspend (the monotonic clock does not count the time asleep).
    void shift_wall(std::int64_t delta_ms) noexcept;
    // The monotonic value; now_ms() differs from it by the wall clock's shift.
    std::int64_t now() const noexcept;
};

// Waits on `cv` (its `lock` held) until it is notified or monotonic_ms() reaches
// `deadline_ms`, whichever comes first; spurious wake-ups return early too, so
// callers re-check their condition. While a ScopedTestClock is active the wait is
// cut into 1 ms slices of real time, since moving the test clock notifies nobody.
void wait_until_monotonic(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::int64_t deadline_ms);

// The longest real-time wait before a waiter re-reads the clock: `wanted`, or
// 1 ms while a ScopedTestClock is active (moving it notifies nobody). For
// timers of other libraries that count on this clock. Any thread.
std::chrono::milliseconds wait_slice(std::chrono::milliseconds wanted) noexcept;

// Pauses the calling thread for `duration`: the program's one timed pause, for
// retries, back-offs and rate limits only (waiting for something to happen is a
// wait on that event, never a pause). Any thread; blocks; never fails. While a
// ScopedTestSleep is active, its function runs instead.
void sleep_for(std::chrono::milliseconds duration);

// sleep_for for the pauses between the steps of a long task (a request's pace,
// a rate limit, a back-off): ends early once the program's stop is raised
// (program_stop.hpp). False when the program is stopping, at once when it was
// before the pause. While a ScopedTestSleep is active, its function runs
// instead. Any thread; blocks.
bool pause_unless_stopping(std::chrono::milliseconds duration);

// Replaces sleep_for and pause_unless_stopping for the lifetime of this object,
// on every thread, so a test sees each pause (and may advance a ScopedTestClock) without waiting. For tests
// only; one at a time (a second while one is active aborts). A thread still
// inside `sleep` when this object is destroyed is the test's fault.
class ScopedTestSleep {
public:
    explicit ScopedTestSleep(std::function<void(std::chrono::milliseconds)> sleep);
    ~ScopedTestSleep();
    ScopedTestSleep(const ScopedTestSleep&) = delete;
    ScopedTestSleep& operator=(const ScopedTestSleep&) = delete;

private:
    std::function<void(std::chrono::milliseconds)> sleep_;
};

}  // namespace larkspin::clock

namespace larkspin::stats {

// Start of a listening-statistics period, in Unix milliseconds: "7d", "30d", "90d"
// and "1y" (365 days) count back from clock::now_ms(); "all" has no start; any other
// text (also the empty text and upper-case forms) counts as "30d".
std::optional<std::int64_t> period_start_ms(std::string_view range) noexcept;

}  // namespace larkspin::stats
