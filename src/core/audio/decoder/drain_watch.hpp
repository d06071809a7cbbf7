#pragma once
// The end-of-track drain's stall rule, shared by the PCM and DoP loops: while the
// ring still holds samples, the output counts as stalled once its fill has not
// gone down for 1.5 s. Paused playback, a falling fill, or a gap of more than
// 250 ms between checks restarts the measure. Decoder thread only.
#include <chrono>
#include <cstddef>

namespace larkspin::decoder {

class DrainWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Records one check of a non-empty ring; answers whether the output stalled.
    bool stalled(std::size_t queued, bool paused, Clock::time_point now) noexcept;
    // Forgets the measure (after a seek).
    void clear() noexcept { *this = {}; }

private:
    bool started_ = false;
    std::size_t last_queued_ = 0;
    Clock::time_point last_check_;
    Clock::time_point since_;
};

}  // namespace larkspin::decoder
