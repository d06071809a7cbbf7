/*
 * Delays interleaved frames by a window of about 2 ms so that the gain is already down when a peak
 * leaves. For each frame, push() works out the gain it needs, takes the lowest need in the window,
 * lets the gain recover slowly from there and applies the average of the last window of gains to
 * the oldest frame. Call drain() at the end to get the held frames out.
 */
#include "core/playback/stretch/lookahead_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace larkspin::playback {

LookaheadLimiter::LookaheadLimiter(std::uint32_t rate, std::size_t channels)
    : frame_size_(std::max<std::size_t>(channels, 1)),
      window_(std::max<std::size_t>(rate / 500, 1)),  // 2 ms, counted exactly
      delay_(window_ * frame_size_, 0.0f),
      gains_(window_, 1.0f),
      silence_(frame_size_, 0.0f),
      minima_(window_ + 1),
      release_(static_cast<float>(1.0 - std::exp(-1000.0 / (80.0 * static_cast<double>(rate))))) {
    reset();
}

// The post gain counts only in the peak calculation; samples leave without it. Zero, negative or
// non-finite values keep the former one.
void LookaheadLimiter::set_post_gain(float gain) noexcept {
    if (std::isfinite(gain) && gain > 0.0f) post_gain_ = gain;
}

void LookaheadLimiter::push_candidate(float required) noexcept {
    const std::size_t capacity = minima_.size();
    while (minima_count_ > 0 && minima_[(minima_front_ + minima_count_ - 1) % capacity].gain >= required)
        --minima_count_;
    minima_[(minima_front_ + minima_count_) % capacity] = {frame_index_, required};
    ++minima_count_;
    if (frame_index_ + 1 >= window_) {
        const std::uint64_t oldest = frame_index_ + 1 - window_;
        while (minima_count_ > 0 && minima_[minima_front_].frame_index < oldest) {
            minima_front_ = (minima_front_ + 1) % capacity;
            --minima_count_;
        }
    }
}

bool LookaheadLimiter::push(std::span<const float> frame, std::vector<float>& out) {
    float peak = 0.0f;
    for (float s : frame) {
        const float a = std::fabs(s);
        if (a > peak) peak = a;  // a NaN never compares greater
    }
    const float level = peak * post_gain_;
    float required = 1.0f;
    if (level > kCeiling) {
        required = kCeiling / level;
        // The quotient may round up by an ulp, which would leave the peak a hair
        // above the ceiling once applied; step down until it cannot.
        while (required > 0.0f && (peak * required) * post_gain_ > kCeiling)
            required = std::nextafter(required, 0.0f);
    }

    push_candidate(required);
    const float floor = minima_[minima_front_].gain;
    smoothed_ = smoothed_ + (1.0f - smoothed_) * release_;
    // The gain falls at once and rises gradually. A frame's need stays in the minimum for a whole
    // window, so no gain averaged for that frame exceeds it.
    smoothed_ = smoothed_ < floor ? smoothed_ : floor;

    const std::size_t slot = static_cast<std::size_t>(frame_index_ % window_);
    gain_sum_ += static_cast<double>(smoothed_) - static_cast<double>(gains_[slot]);
    gains_[slot] = smoothed_;
    if (slot == 0) {  // once per window, so rounding cannot drift
        gain_sum_ = 0.0;
        for (float g : gains_) gain_sum_ += g;
    }
    ++frame_index_;

    const std::size_t write = (read_slot_ + held_) % window_;
    std::copy_n(frame.begin(), std::min(frame.size(), frame_size_), delay_.begin() + static_cast<std::ptrdiff_t>(write * frame_size_));
    ++held_;
    if (held_ < window_) return false;

    const auto gain = static_cast<float>(gain_sum_ / static_cast<double>(window_));
    const float* oldest = delay_.data() + read_slot_ * frame_size_;
    for (std::size_t c = 0; c < frame_size_; ++c) out.push_back(oldest[c] * gain);
    read_slot_ = (read_slot_ + 1) % window_;
    --held_;
    return true;
}

// With 10 frames held and a window of 96, 95 silent frames go in: 85 fill the delay, then 10 push
// the real ones out.
void LookaheadLimiter::drain(std::vector<float>& out) {
    for (std::size_t remaining = held_; remaining > 0;)
        if (push(silence_, out)) --remaining;
}

void LookaheadLimiter::reset() noexcept {
    // Old samples can stay in the delay, as each slot is written again before it is read.
    held_ = 0;
    read_slot_ = 0;
    minima_front_ = 0;
    minima_count_ = 0;
    frame_index_ = 0;
    smoothed_ = 1.0f;
    std::fill(gains_.begin(), gains_.end(), 1.0f);
    gain_sum_ = static_cast<double>(window_);
}

}  // namespace larkspin::playback
