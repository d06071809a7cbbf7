#pragma once
// Look-ahead peak limiter at the end of the time-stretch stage. Frames pass
// through a delay of `window()` - 1 frames (2 ms); the gain applied to a frame is
// the average of the smoothed gains of it and the frames after it inside the
// window, each of which is at most the gain that frame needs, so that
// peak x post_gain stays at or below kCeiling. The gain recovers toward 1 with an
// 80 ms time constant.
//
// Owned by one Stretcher on the decoder thread. Allocates only at construction
// (besides growing the caller's output vector).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace larkspin::playback {

class LookaheadLimiter {
public:
    static constexpr float kCeiling = 0.98f;

    // rate in Hz (window = max(rate / 500, 1) frames), channels >= 1.
    LookaheadLimiter(std::uint32_t rate, std::size_t channels);

    // The gain applied after the limiter; a value that is not positive and
    // finite is ignored.
    void set_post_gain(float gain) noexcept;
    float post_gain() const noexcept { return post_gain_; }
    std::size_t window() const noexcept { return window_; }
    // Frames inside the delay, not yet output.
    std::size_t held() const noexcept { return held_; }

    // Takes one frame (channels samples); appends the frame leaving the delay to
    // out, if one does. Answers whether one did.
    bool push(std::span<const float> frame, std::vector<float>& out);
    // Pushes silent frames until every frame held on entry has come out.
    void drain(std::vector<float>& out);
    // Empties the delay and returns every gain to 1.
    void reset() noexcept;

private:
    struct Candidate {
        std::uint64_t frame_index;
        float gain;
    };
    void push_candidate(float required) noexcept;

    std::size_t frame_size_ = 0;
    std::size_t window_ = 0;
    std::vector<float> delay_;  // window_ frames
    std::vector<float> gains_;  // window_ smoothed gains
    std::vector<float> silence_;  // one frame of zeros
    // Fixed-capacity deque of gain candidates, gains rising from front to back.
    std::vector<Candidate> minima_;
    std::size_t minima_front_ = 0;
    std::size_t minima_count_ = 0;
    std::size_t held_ = 0;
    std::size_t read_slot_ = 0;
    std::uint64_t frame_index_ = 0;
    double gain_sum_ = 0.0;
    float smoothed_ = 1.0f;
    float release_ = 0.0f;
    float post_gain_ = 1.0f;
};

}  // namespace larkspin::playback
