/*
 * Counts a stream's errors and picks the answer to each. observe updates the total and the burst
 * window before anything else, answers the very first error apart, and lets later ones act subject
 * to the cool-down, which accept can also restart from outside.
 */
#include "core/audio/engine/stream_error_gate.hpp"

#include <limits>

namespace larkspin::audio {
namespace {

using Clock = StreamErrorGate::Clock;

// Whole seconds from `from` to `to`; an earlier `to` counts as zero.
std::int64_t whole_seconds(Clock::time_point from, Clock::time_point to) noexcept {
    if (to <= from) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

void bump(std::uint32_t& n) noexcept {
    // Stops at the maximum, since a count wrapped to 0 would drop a running burst below the
    // threshold.
    if (n < std::numeric_limits<std::uint32_t>::max()) ++n;
}

}  // namespace

StreamErrorGate::Verdict StreamErrorGate::observe(Clock::time_point now, bool urgent) noexcept {
    bump(total_count_);

    bool burst_full = false;
    // The window runs from its first error, not from the latest: errors at 0 and 0.9 s share one,
    // and an error at 1.0 s opens the next with a count of 1.
    if (!burst_start_ || whole_seconds(*burst_start_, now) >= kBurstWindow.count()) {
        burst_start_ = now;
        burst_count_ = 1;
    } else {
        bump(burst_count_);
        burst_full = burst_count_ >= kBurstThreshold;
    }

    if (!initialised_) {
        initialised_ = true;
        armed_ = urgent;
        if (urgent) last_accepted_ = now;
        return {Answer::First, urgent, total_count_};
    }

    const bool cooled = cooled_down(now);
    bool act = false;
    if (urgent) {
        // If only non-urgent errors came before, the first urgent one acts even inside the
        // cool-down; armed_ then holds later ones to it.
        act = cooled || !armed_;
        if (act) armed_ = true;
    } else {
        act = burst_full && cooled;
    }
    if (!act) return {Answer::Quiet, false, total_count_};
    last_accepted_ = now;
    return {Answer::Act, false, total_count_};
}

bool StreamErrorGate::cooled_down(Clock::time_point now) const noexcept {
    return !last_accepted_ || whole_seconds(*last_accepted_, now) >= kCoolDown.count();
}

}  // namespace larkspin::audio
