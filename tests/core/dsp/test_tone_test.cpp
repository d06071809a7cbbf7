/*
 * Checks the rendering of a test tone plan, a list of segments that each sound one frequency on
 * some channels. The caller owns the position: render fills whole interleaved frames from a given
 * frame on and returns how many it wrote, and the caller adds that to the position until it gets
 * zero. The expected samples are computed here from the segment table and tone_timing, and
 * sentinel values show which samples were left untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/dsp/test_tone.hpp"

namespace larkspin::tone {
namespace {

// Far above the peak of about 0.126 that a tone reaches, so a rendered sample cannot be mistaken
// for it.
constexpr float kSentinel = 7.0f;

TestTonePlan stereo_plan() {
    return TestTonePlan{.segments = {{{0}, 1000.0, 1}, {{1}, 1000.0, 2}, {{0, 1}, 440.0, 3}}, .channels = 2};
}

std::vector<float> render_all(const TestTonePlan& t, std::uint32_t rate, std::size_t chunk_frames) {
    std::vector<float> out;
    std::vector<float> buf(chunk_frames * t.channels);
    std::uint64_t pos = 0;
    // The last buffer is usually only partly filled, so only n * channels samples are taken.
    // chunk_frames must be at least 1, or the first call returns zero and the result is empty.
    while (std::size_t n = t.render(buf, pos, rate)) {
        out.insert(out.end(), buf.begin(), buf.begin() + std::ptrdiff_t(n * t.channels));
        pos += n;
    }
    return out;
}

TEST(TestToneTiming, LengthsStepsAndFadesFollowTheRate) {
    struct Row {
        std::uint32_t rate;
        std::uint64_t tone, step, fade;
    };
    // A tone lasts 0.8 s, a step 1.1 s including the gap, and a fade 15 ms. At 44100 Hz the fade
    // of 661.5 frames is cut to 661; at 50 Hz 0.75 of a frame still gives 1.
    for (const Row& r : {Row{48000, 38400, 52800, 720}, Row{44100, 35280, 48510, 661}, Row{50, 40, 55, 1},
                         Row{192000, 153600, 211200, 2880}}) {
        const ToneTiming t = tone_timing(r.rate);
        EXPECT_EQ(t.tone, r.tone) << r.rate;
        EXPECT_EQ(t.step, r.step) << r.rate;
        EXPECT_EQ(t.fade, r.fade) << r.rate;
    }
    EXPECT_EQ(stereo_plan().total_frames(48000), 144000u);  // 3 s, no gap after the last tone
}

// The whole sequence, rendered in uneven buffers, checked sample by sample against
// the segment table: gaps silent, other channels silent, fades raised-cosine, and
// full level -18 dBFS in between.
TEST(TestToneRender, SegmentsGapsFadesAndLevelAt48k) {
    const TestTonePlan t = stereo_plan();
    const std::uint32_t rate = 48000;
    // 1021 does not divide 144000, so buffers straddle fades, gaps and segment starts, and the
    // last one holds only 39 frames.
    const auto out = render_all(t, rate, 1021);
    ASSERT_EQ(out.size(), 144000u * 2);

    const ToneTiming tm = tone_timing(rate);
    double peak_full = 0;
    for (std::uint64_t n = 0; n < 144000; ++n) {
        const std::uint64_t seg = n / tm.step, u = n % tm.step;
        const float l = out[2 * n], r = out[2 * n + 1];
        if (u >= tm.tone) {
            ASSERT_EQ(l, 0.0f) << n;
            ASSERT_EQ(r, 0.0f) << n;
            continue;
        }
        const auto& chs = t.segments[seg].channel_list;
        const bool left_on = std::find(chs.begin(), chs.end(), 0u) != chs.end();
        const bool right_on = std::find(chs.begin(), chs.end(), 1u) != chs.end();
        if (!left_on) {
            ASSERT_EQ(l, 0.0f) << n;
        }
        if (!right_on) {
            ASSERT_EQ(r, 0.0f) << n;
        }
        const float v = left_on ? l : r;
        if (left_on && right_on) {
            ASSERT_EQ(l, r) << n;
        }

        // The phase follows the absolute frame n, not the offset u within the tone, so it does not
        // restart at a segment.
        const double phase = std::sin(2 * std::numbers::pi * t.segments[seg].frequency * double(n) / rate);
        // e is the distance to the nearer end of the tone, which covers both fades with one
        // formula: with a fade of 720 frames, e = 0 gives 0, e = 360 gives 0.5, and from e = 720
        // on the level is full.
        const std::uint64_t e = std::min(u, tm.tone - 1 - u);
        const double env = e < tm.fade ? 0.5 - 0.5 * std::cos(std::numbers::pi * double(e) / double(tm.fade)) : 1.0;
        ASSERT_NEAR(v, phase * 0.12589254 * env, 1e-7) << n;
        if (e >= tm.fade) peak_full = std::max(peak_full, std::abs(double(v)));
    }
    EXPECT_NEAR(20 * std::log10(peak_full), -18.0, 0.01);

    // The first and last frames of each tone are silent; mid-fade is half level.
    for (std::uint64_t seg = 0; seg < 3; ++seg) {
        EXPECT_EQ(out[2 * (seg * tm.step)], 0.0f);
        EXPECT_EQ(out[2 * (seg * tm.step + tm.tone - 1) + 1], 0.0f);
    }
}

TEST(TestToneRender, OutputDoesNotDependOnBufferSplits) {
    const TestTonePlan t = stereo_plan();
    // Exact equality holds only if every sample depends on its absolute position alone, with
    // nothing carried over between calls.
    EXPECT_EQ(render_all(t, 44100, 1), render_all(t, 44100, 4096));
}

TEST(TestToneRender, OnlyWholeFramesAreWritten) {
    const TestTonePlan t = stereo_plan();
    std::vector<float> buf(7, kSentinel);
    EXPECT_EQ(t.render(buf, 0, 48000), 3u);
    EXPECT_EQ(buf[6], kSentinel);

    std::vector<float> tiny(1, kSentinel);
    EXPECT_EQ(t.render(tiny, 0, 48000), 0u);
    EXPECT_EQ(tiny[0], kSentinel);
}

TEST(TestToneRender, NothingLeftOrNothingToPlayReturnsZeroAndWritesNothing) {
    const TestTonePlan t = stereo_plan();
    std::vector<float> buf(64, kSentinel);
    EXPECT_EQ(t.render(buf, 144000, 48000), 0u);
    EXPECT_EQ(t.render(buf, 999999, 48000), 0u);
    EXPECT_EQ(t.render(buf, 0, 0), 0u);
    EXPECT_EQ((TestTonePlan{.segments = {}, .channels = 2}.render(buf, 0, 48000)), 0u);
    EXPECT_EQ((TestTonePlan{.segments = t.segments, .channels = 0}.render(buf, 0, 48000)), 0u);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](float v) { return v == kSentinel; }));

    // Near the end only the remaining frames are written.
    EXPECT_EQ(t.render(buf, 144000 - 5, 48000), 5u);
    EXPECT_EQ(buf[10], kSentinel);
}

TEST(TestToneRender, ChannelIndexBeyondTheLayoutIsSkipped) {
    const TestTonePlan t{.segments = {{{1, 2, 5}, 1000.0, 0}}, .channels = 2};
    // Written unchecked, channel 2 would land on the next frame's left sample, and channel 5 of
    // frame 1999 on index 4003, the last of the four guard samples.
    std::vector<float> backing(2 * 2000 + 4, kSentinel);
    const std::span<float> buf(backing.data(), 2 * 2000);
    EXPECT_EQ(t.render(buf, 0, 48000), 2000u);
    for (std::size_t n = 0; n < 2000; ++n) EXPECT_EQ(buf[2 * n], 0.0f);
    // Frame 1000 is past the 720-frame fade, and the sine there is about -0.87, not at a zero
    // crossing.
    EXPECT_NE(buf[2 * 1000 + 1], 0.0f);
    for (std::size_t i = 2 * 2000; i < backing.size(); ++i) EXPECT_EQ(backing[i], kSentinel);
}

}  // namespace
}  // namespace larkspin::tone
