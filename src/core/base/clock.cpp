/*
 * Time readings, waits and pauses all pass through process-wide atomics that scoped test objects
 * switch over. g_test_active chooses between the held value and the chrono clocks, while a
 * non-null g_test_sleep takes the place of real pauses; the two are independent, so a test may
 * install either alone. Expiry times, deadline waits and statistics periods are computed from the
 * readings taken here, so they follow a replaced clock too.
 */
#include "core/base/clock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/base/program_stop.hpp"

namespace larkspin::clock {

namespace {

// The replaced clock's value lives in static storage, so a reader that saw the
// test clock active just before it ended still reads valid memory.
std::atomic<bool> g_test_active{false};
std::atomic<std::int64_t> g_test_ms{0};
std::atomic<std::int64_t> g_test_wall_shift_ms{0};
std::atomic<const std::function<void(std::chrono::milliseconds)>*> g_test_sleep{nullptr};

}  // namespace

std::int64_t now_ms() noexcept {
    // The acquire load pairs with the release store in the constructor, so a reader that sees the
    // flag also sees the start value. With 1000 held and a shift of -200, this answers 800 while
    // monotonic_ms() answers 1000.
    if (g_test_active.load(std::memory_order_acquire))
        return g_test_ms.load(std::memory_order_relaxed) + g_test_wall_shift_ms.load(std::memory_order_relaxed);
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::int64_t monotonic_ms() noexcept {
    if (g_test_active.load(std::memory_order_acquire)) return g_test_ms.load(std::memory_order_relaxed);
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}

std::int64_t monotonic_ms_rounded_up() noexcept {
    if (g_test_active.load(std::memory_order_acquire)) return g_test_ms.load(std::memory_order_relaxed);
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    // At a true reading of 5.2 ms this gives 6 where monotonic_ms() gives 5. A 10 ms limit counted
    // from 5 would end at 15, after only 9.8 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(since_start).count();
}

std::optional<std::int64_t> expiry_after_secs(std::int64_t seconds) noexcept {
    if (seconds <= 0) return std::nullopt;
    std::int64_t millis = 0;
    // Both steps are checked because signed overflow is undefined: the product fails above
    // 9,223,372,036,854,775 seconds, and a product that fits can still overflow once the current
    // time is added.
    if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &millis)) return std::nullopt;
    std::int64_t at = 0;
    if (__builtin_add_overflow(now_ms(), millis, &at)) return std::nullopt;
    return at;
}

ScopedTestClock::ScopedTestClock(std::int64_t start_ms) {
    if (g_test_active.load(std::memory_order_acquire)) {
        std::fputs("larkspin: a test clock is already active\n", stderr);
        std::abort();
    }
    // The values go in before the flag is raised; the other order would let a reader pick up the
    // previous test's time.
    g_test_ms.store(start_ms, std::memory_order_relaxed);
    g_test_wall_shift_ms.store(0, std::memory_order_relaxed);
    g_test_active.store(true, std::memory_order_release);
}

ScopedTestClock::~ScopedTestClock() { g_test_active.store(false, std::memory_order_release); }

void ScopedTestClock::set(std::int64_t ms) noexcept {
    g_test_wall_shift_ms.store(0, std::memory_order_relaxed);
    g_test_ms.store(ms, std::memory_order_relaxed);
}

void ScopedTestClock::advance(std::int64_t delta_ms) noexcept {
    g_test_ms.fetch_add(delta_ms, std::memory_order_relaxed);
}

void ScopedTestClock::shift_wall(std::int64_t delta_ms) noexcept {
    g_test_wall_shift_ms.fetch_add(delta_ms, std::memory_order_relaxed);
}

std::int64_t ScopedTestClock::now() const noexcept { return g_test_ms.load(std::memory_order_relaxed); }

void wait_until_monotonic(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::int64_t deadline_ms) {
    // A deadline already reached returns without releasing the lock. Since the reading is rounded
    // down, the wait can run up to 1 ms long but is not cut short by rounding.
    const std::int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return;
    cv.wait_for(lock, wait_slice(std::chrono::milliseconds(left)));
}

std::chrono::milliseconds wait_slice(std::chrono::milliseconds wanted) noexcept {
    if (g_test_active.load(std::memory_order_acquire)) return std::min(wanted, std::chrono::milliseconds(1));
    return wanted;
}

void sleep_for(std::chrono::milliseconds duration) {
    // The pointer is loaded once, so the null check and the call use the same function.
    if (const auto* replaced = g_test_sleep.load(std::memory_order_acquire)) {
        (*replaced)(duration);
        return;
    }
    std::this_thread::sleep_for(duration);
}

bool pause_unless_stopping(std::chrono::milliseconds duration) {
    const std::stop_token stop = base::program_stop_token();
    if (stop.stop_requested()) return false;
    if (const auto* replaced = g_test_sleep.load(std::memory_order_acquire)) {
        (*replaced)(duration);
        // Asked again because the replacement function may itself have raised the stop.
        return !stop.stop_requested();
    }
    // Nobody notifies: only the stop or the time ends the wait.
    std::mutex mutex;
    // The _any variant is needed for its wait that takes a stop token; std::condition_variable has
    // none.
    std::condition_variable_any never_notified;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up resumes the wait. The result is then false
    // whether time ran out or the stop came, which is why the token gives the answer.
    never_notified.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

ScopedTestSleep::ScopedTestSleep(std::function<void(std::chrono::milliseconds)> sleep) : sleep_(std::move(sleep)) {
    const std::function<void(std::chrono::milliseconds)>* none = nullptr;
    // Installs only over null, in one atomic step. What is published is the address of this
    // object's own member, so the object must stay in place while active.
    if (!g_test_sleep.compare_exchange_strong(none, &sleep_, std::memory_order_acq_rel)) {
        std::fputs("larkspin: a test sleep is already active\n", stderr);
        std::abort();
    }
}

ScopedTestSleep::~ScopedTestSleep() { g_test_sleep.store(nullptr, std::memory_order_release); }

}  // namespace larkspin::clock

namespace larkspin::stats {

std::optional<std::int64_t> period_start_ms(std::string_view range) noexcept {
    // Being 64-bit, this keeps 365 * kDay (31,536,000,000) from overflowing an int. Periods are
    // plain spans back from this instant, not aligned to midnight.
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t now = clock::now_ms();
    if (range == "7d") return now - 7 * kDay;
    if (range == "30d") return now - 30 * kDay;
    if (range == "90d") return now - 90 * kDay;
    if (range == "1y") return now - 365 * kDay;
    if (range == "all") return std::nullopt;
    return now - 30 * kDay;
}

}  // namespace larkspin::stats
