/*
 * Checks the decisions made before any audio is stretched: whether a stretcher is needed, by what
 * ratio, and whether two settings lead to the same processing. All three rest on how speed and
 * pitch are split between resampling and stretching, where a kept pitch takes the speed out of the
 * resampling rate.
 */
#include "core/playback/stretch/tempo_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace larkspin::tempo {
namespace {

using playback::TempoSettings;

TEST(TempoPlan, WhoNeedsTheStretcher) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(needs_stretcher({1.0f, 0.0f, true}));
    EXPECT_FALSE(needs_stretcher({1.5f, 0.0f, false}));  // resampling alone
    EXPECT_TRUE(needs_stretcher({1.25f, 0.0f, true}));
    // 1 + 2^-23 is the next float above 1, and so small a change counts as normal speed.
    EXPECT_FALSE(needs_stretcher({1.0f + 0x1p-23f, 0.0f, true}));
    EXPECT_TRUE(needs_stretcher({1.0f, -0.5f, false}));
    // A NaN pitch is treated as a shift, as it is when the effective rate is computed.
    EXPECT_TRUE(needs_stretcher({1.0f, nan, false}));
}

TEST(TempoPlan, RatioScalesTempoBySpeed) {
    EXPECT_DOUBLE_EQ(stretch_ratio({1.25f, 0.0f, true}, 44100), 1.25);
    EXPECT_DOUBLE_EQ(stretch_ratio({1.0f, 12.0f, true}, 44100), 0.5);
    // Speed x source / effective: 1.5 x 48,000 / 96,000 = 0.75.
    EXPECT_DOUBLE_EQ(stretch_ratio({1.5f, 12.0f, true}, 48000), 0.75);
    // Without keep_pitch the speed is in the rate already: about 1 / 2^(p/12).
    EXPECT_NEAR(stretch_ratio({1.5f, 12.0f, false}, 44100), 0.5, 1e-4);
    // The effective rate is 66,150, so 1.5 x 44,100 / 66,150 = 1 and nothing is left to stretch.
    EXPECT_DOUBLE_EQ(stretch_ratio({1.5f, 0.0f, false}, 44100), 1.0);
}

TEST(TempoPlan, SameTempoPlan) {
    struct Case {
        TempoSettings a, b;
        bool same;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, true}, {1.0f, 0.0f, false}, true},     // neither stretches, same rate
        {{1.25f, 0.0f, true}, {1.25f, 0.0f, false}, false},  // 48,000 vs 60,000
        {{1.25f, 0.0f, true}, {1.25f, 0.0f, true}, true},
        {{1.25f, 0.0f, true}, {1.5f, 0.0f, true}, false},    // same rate, other ratio
        {{1.0f, 2.0f, true}, {1.5f, 2.0f, true}, false},
        {{1.0f, 2.0f, true}, {1.0f, 2.0f, false}, true},     // speed 1: keep_pitch changes nothing
        {{1.0f, 0.0f, false}, {1.0f, 0.01f, false}, false},  // 48,000 vs 48,030
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_tempo_plan(c.a, c.b), c.same)
            << c.a.speed << "/" << c.a.pitch_semitones << "/" << c.a.keep_pitch << " vs " << c.b.speed << "/"
            << c.b.pitch_semitones << "/" << c.b.keep_pitch;
        // Swapping the two settings must not change the answer.
        EXPECT_EQ(same_tempo_plan(c.b, c.a), c.same);
    }
}

}  // namespace
}  // namespace larkspin::tempo
