#pragma once
// Asio's timers on the program's clock: a wait re-reads it at least every
// wait_slice, so a test clock moves these timers too. Include only where a
// timer is driven (it brings in Asio).
#include <algorithm>
#include <chrono>
#include <cstdint>

#include <boost/asio/basic_waitable_timer.hpp>

#include "core/base/clock.hpp"

namespace larkspin::runtime {

struct ProgramClock {
    using rep = std::int64_t;
    using period = std::milli;
    using duration = std::chrono::milliseconds;
    using time_point = std::chrono::time_point<ProgramClock, duration>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept { return time_point(duration(clock::monotonic_ms())); }
};

struct ProgramWaitTraits {
    static ProgramClock::duration to_wait_duration(const ProgramClock::duration& d) {
        return clock::wait_slice(std::max(d, ProgramClock::duration::zero()));
    }
    static ProgramClock::duration to_wait_duration(const ProgramClock::time_point& t) {
        return to_wait_duration(t - ProgramClock::now());
    }
};

using ProgramTimer = boost::asio::basic_waitable_timer<ProgramClock, ProgramWaitTraits>;

}  // namespace larkspin::runtime
