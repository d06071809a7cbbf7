/*
 * Feeds interleaved frames to a limiter one at a time and checks what comes out, when, and at what
 * gain. A frame enters with push, waits while the window ahead of it fills, and leaves through the
 * same output vector; drain releases whatever is still held at the end. Output positions therefore
 * match input positions, and the gain checks rely on that.
 */
#include "core/playback/stretch/lookahead_limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace larkspin::playback {
namespace {

TEST(LookaheadLimiter, WindowIsTwoMilliseconds) {
    struct Case {
        std::uint32_t rate;
        std::size_t window;
    };
    // The window is the rate times 2 ms, cut to a whole number: 44,100 gives 88.2, so 88. At 499
    // Hz the product is 0.998, which would leave no frame, so it is raised to 1, as is rate 0.
    for (const Case c : {Case{44100, 88}, Case{48000, 96}, Case{96000, 192}, Case{499, 1}, Case{0, 1}})
        EXPECT_EQ(LookaheadLimiter(c.rate, 2).window(), c.window) << c.rate;
}

TEST(LookaheadLimiter, DelaysByWindowLessOneAndPassesQuietAudio) {
    LookaheadLimiter limiter(44100, 1);
    std::vector<float> out;
    // The first 87 pushes only fill the look-ahead. The 88th releases the oldest frame, and drain
    // adds the 87 still held, so all 88 come out.
    for (int i = 0; i < 87; ++i) EXPECT_FALSE(limiter.push(std::vector<float>{0.5f}, out));
    EXPECT_TRUE(limiter.push(std::vector<float>{0.25f}, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0.5f);
    limiter.drain(out);
    ASSERT_EQ(out.size(), 88u);
    EXPECT_EQ(out.back(), 0.25f);
}

TEST(LookaheadLimiter, ALoudFrameLeavesAtHalfGainThenGainRecovers) {
    LookaheadLimiter limiter(44100, 2);
    const std::size_t window = limiter.window();
    std::vector<float> out;
    const std::vector<float> quiet{0.1f, -0.1f};
    for (std::size_t i = 0; i < 500; ++i) limiter.push(quiet, out);
    // After 500 pushes 413 frames are out, so this is 413 + 88 - 1 = 500, the loud frame's own
    // input index.
    const std::size_t loud_at = out.size() / 2 + window - 1;  // where the loud frame will come out
    limiter.push(std::vector<float>{1.96f, -0.5f}, out);
    for (std::size_t i = 0; i < 20000; ++i) limiter.push(quiet, out);

    EXPECT_EQ(out[loud_at * 2], 0.98f);  // gain exactly 0.5
    // One gain serves the whole frame: the right channel is halved with the left, though -0.5 is
    // quiet by itself.
    EXPECT_EQ(out[loud_at * 2 + 1], -0.25f);
    // Frames ahead of it are already turned down; afterwards the gain rises
    // steadily back toward 1 (80 ms time constant).
    EXPECT_LT(out[(loud_at - 1) * 2], 0.1f);
    float previous = 0.0f;
    for (std::size_t f = loud_at + window; f < out.size() / 2; ++f) {
        ASSERT_GE(out[f * 2], previous) << f;
        previous = out[f * 2];
    }
    const std::size_t after_80ms = loud_at + window + 3528;
    const float gain_80ms = out[after_80ms * 2] / 0.1f;
    EXPECT_NEAR(gain_80ms, 1.0f - 0.5f * std::exp(-1.0f), 0.02f);
    EXPECT_NEAR(out[out.size() - 2] / 0.1f, 1.0f - 0.5f * std::exp(-20000.0f / 3528.0f), 2e-3f);
}

TEST(LookaheadLimiter, PostGainCountsAndBadGainsAreIgnored) {
    LookaheadLimiter limiter(8000, 1);
    // Only the first value sticks; zero, negative, infinite and NaN gains leave it at 2.
    limiter.set_post_gain(2.0f);
    limiter.set_post_gain(0.0f);
    limiter.set_post_gain(-1.0f);
    limiter.set_post_gain(std::numeric_limits<float>::infinity());
    limiter.set_post_gain(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(limiter.post_gain(), 2.0f);
    std::vector<float> out;
    for (int i = 0; i < 200; ++i) limiter.push(std::vector<float>{0.98f}, out);
    limiter.drain(out);
    // The samples come out without the post gain applied, but low enough to stay under the ceiling
    // once it is.
    for (float v : out) EXPECT_LE(v * 2.0f, LookaheadLimiter::kCeiling);
    // A NaN sample does not drive the gain.
    LookaheadLimiter plain(8000, 2);
    std::vector<float> passed;
    for (int i = 0; i < 40; ++i) plain.push(std::vector<float>{std::numeric_limits<float>::quiet_NaN(), 0.5f}, passed);
    plain.drain(passed);
    for (std::size_t i = 1; i < passed.size(); i += 2) EXPECT_EQ(passed[i], 0.5f);
}

}  // namespace
}  // namespace larkspin::playback
