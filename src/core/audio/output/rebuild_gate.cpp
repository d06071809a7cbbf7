/*
 * Keeps three small time windows, each behind its own mutex, with the current time passed in by
 * the caller. A successful `try_arm` must be followed by `release` or `clear`, or every later
 * attempt is refused.
 */
#include "core/audio/output/rebuild_gate.hpp"

namespace larkspin::output {

namespace {

// Whole seconds elapsed, as the windows compare them.
std::int64_t whole_seconds(Clock::time_point from, Clock::time_point now)
{
    // Threads read the clock before taking the lock, so `now` can be older than the stored time.
    if (now <= from)
        return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(now - from).count();
}

}  // namespace

bool RebuildGate::try_arm(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (armed_)
        return false;
    if (last_start_ && whole_seconds(*last_start_, now) < kSettle.count())
        return false;
    // `last_start_` stays untouched here; `release` sets it, so the 2 s count from the rebuild's
    // end.
    armed_ = true;
    return true;
}

void RebuildGate::release(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    last_start_ = now;
    armed_ = false;
}

void RebuildGate::clear()
{
    std::lock_guard lock(mutex_);
    last_start_.reset();
    armed_ = false;
}

bool RebuildGate::armed() const
{
    std::lock_guard lock(mutex_);
    return armed_;
}

void DeviceLossWindow::note(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    at_ = now;
}

bool DeviceLossWindow::recovering(Clock::time_point now) const
{
    std::lock_guard lock(mutex_);
    return at_ && whole_seconds(*at_, now) < kWindow.count();
}

bool FlapWindow::count(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // 12 s and any nanoseconds count as more than 12 s: a new window.
    if (!start_ || now - *start_ > kWindow) {
        // The window is anchored, not sliding: events at 0, 5 and 11 s reach 3, while 0, 5 and 13
        // s restart at 1.
        start_ = now;
        count_ = 1;
        return false;
    }
    ++count_;
    return count_ >= kLimit;
}

void FlapWindow::reset()
{
    std::lock_guard lock(mutex_);
    start_.reset();
    count_ = 0;
}

}  // namespace larkspin::output
