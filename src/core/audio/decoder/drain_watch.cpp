/*
 * Each check compares the ring's fill with the previous check's and measures the time since the
 * last restart.
 */
#include "core/audio/decoder/drain_watch.hpp"

namespace larkspin::decoder {

namespace {
using namespace std::chrono_literals;
constexpr auto kStallAfter = 1500ms;
constexpr auto kWatchGap = 250ms;
}  // namespace

bool DrainWatch::stalled(std::size_t queued, bool paused, Clock::time_point now) noexcept {
    // The first check only starts the measure; a fill that grew doesn't restart it.
    const bool restart = !started_ || queued < last_queued_ || paused || now - last_check_ > kWatchGap;
    if (restart) since_ = now;
    started_ = true;
    last_queued_ = queued;
    last_check_ = now;
    return !restart && now - since_ >= kStallAfter;
}

}  // namespace larkspin::decoder
