#pragma once
// The input side of the frame-by-frame analysers: samples arrive one at a time,
// a frame of `frame` samples is ready whenever that many lie at or after the read
// position, and the position then moves on by `hop`. Consumed samples are dropped
// once the position passes `trim_after`, so memory stays bounded however long
// the file, and where the caller's blocks end never changes which frames are cut.
#include <cstddef>
#include <span>
#include <vector>

namespace larkspin::analysis {

class SlidingFrames {
public:
    SlidingFrames(std::size_t frame, std::size_t hop, std::size_t trim_after)
        : frame_(frame), hop_(hop), trim_after_(trim_after) {
        samples_.reserve(trim_after + frame);
    }

    // Appends one sample; true when a frame is ready (read it, then `advance`).
    bool push(float sample) {
        samples_.push_back(sample);
        return samples_.size() - pos_ >= frame_;
    }

    std::span<const float> frame() const { return std::span<const float>(samples_).subspan(pos_, frame_); }

    void advance() {
        pos_ += hop_;
        if (pos_ >= trim_after_) {
            samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(pos_));
            pos_ = 0;
        }
    }

private:
    std::size_t frame_, hop_, trim_after_;
    std::vector<float> samples_;
    std::size_t pos_ = 0;
};

}  // namespace larkspin::analysis
