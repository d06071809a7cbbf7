/*
 * Checks the stereo stage on small interleaved blocks with hand-computed results: balance, width,
 * the ramps between settings, and the fold to mono. A StereoState is made for one layout and
 * remembers the last settings across apply calls. The first block takes its settings at once, and
 * a later change glides over one block. Tests of constant settings therefore use a new state and a
 * single block, while ramp tests first send a block at the old settings.
 */
#include "core/audio/stereo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace larkspin::stereo {
namespace {

using channels::ChannelPos;
using P = ChannelPos;

const channels::Layout kStereo = {P::FrontLeft, P::FrontRight};
// The position in the list is the channel's index within a frame, which the expected values below
// rely on.
const channels::Layout k51 = {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight};

// A fully turned balance leaves this residue instead of an exact zero, so silenced channels are
// compared with a tolerance.
const float kQuarterTurnCos = std::cos(std::numbers::pi_v<float> / 2.0F);  // single precision, about -4.4e-8

std::vector<float> stereo_block(std::size_t frames, float l, float r) {
    std::vector<float> v;
    for (std::size_t i = 0; i < frames; ++i) {
        v.push_back(l);
        v.push_back(r);
    }
    return v;
}

TEST(Stereo, NeutralSettingsLeaveTheBlockBitIdentical) {
    StereoState s = make_state(kStereo);
    std::vector<float> block = {0.1F, -0.7F, 1.0F, 0.33333F, -1.0F, 1e-30F};
    const std::vector<float> original = block;
    apply(s, block, block.size(), Settings{0, 100}, false, 2);
    // The second call runs with remembered settings, so both the first-block and the settled path
    // must leave each bit alone.
    apply(s, block, block.size(), Settings{0, 100}, false, 2);
    EXPECT_EQ(block, original);
}

TEST(Stereo, ConstantSettingsOnAStereoPair) {
    struct Case {
        const char* name;
        Settings settings;
        std::uint64_t source_channels;
        float l, r;
        float want_l, want_r;
    };
    // Width scales the difference between the sides and then divides by the width when it is above
    // 1. At 200 the left becomes (3 * 0.8 + 0.2) / 4 = 0.65 and the right (-0.6 - 0.8) / 4 =
    // -0.35. Width 0 leaves 0.3 on both. Balance 50 multiplies the left by cos(45 degrees), giving
    // about 0.212.
    const float l = 0.8F;
    const float r = -0.2F;
    const Case cases[] = {
        {"full left balance silences right", {-100, 100}, 2, l, r, l, r * kQuarterTurnCos},
        {"full right balance silences left", {100, 100}, 2, l, r, l * kQuarterTurnCos, r},
        {"width 0 gives the mid on both", {0, 0}, 2, l, r, (l + r) / 2, (l + r) / 2},
        {"width 200 never leaves full scale", {0, 200}, 2, 1.0F, -1.0F, 1.0F, -1.0F},
        {"width 200 as (3L - R) / 4", {0, 200}, 2, l, r, (3 * l - r) / 4, (3 * r - l) / 4},
        {"a mono source is never widened", {0, 200}, 1, l, r, l, r},
        {"out of range numbers are clamped", {-500, 900}, 2, l, r, (3 * l - r) / 4, (3 * r - l) / 4 * kQuarterTurnCos},
        {"width 0 with balance", {50, 0}, 2, l, r,
         (l + r) / 2 * std::cos(0.5F * std::numbers::pi_v<float> / 2.0F), (l + r) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A state shared between rows would ramp from the previous row's settings.
        StereoState s = make_state(kStereo);
        std::vector<float> block = stereo_block(4, c.l, c.r);
        apply(s, block, block.size(), c.settings, false, c.source_channels);
        for (std::size_t f = 0; f < 4; ++f) {
            EXPECT_NEAR(block[2 * f], c.want_l, 1e-6F);
            EXPECT_NEAR(block[2 * f + 1], c.want_r, 1e-6F);
        }
    }
}

TEST(Stereo, WideningA51FrameHalvesCentreAndLfe) {
    StereoState s = make_state(k51);
    std::vector<float> block = {1.0F, -1.0F, 0.6F, 0.4F, 0.5F, 0.1F};
    apply(s, block, block.size(), Settings{0, 200}, false, 6);
    // The centre and LFE have no partner to widen, but take the same division by 2, so their level
    // stays in proportion to the pairs. The rear pair is widened like the front: 0.5 and 0.1
    // become 0.35 and -0.05.
    const std::vector<float> want = {1.0F, -1.0F, 0.3F, 0.2F, (3 * 0.5F - 0.1F) / 4, (3 * 0.1F - 0.5F) / 4};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(block[i], want[i], 1e-6F) << i;
}

TEST(Stereo, BalanceRampsLinearlyAcrossOneBlock) {
    constexpr std::size_t kFrames = 8;
    StereoState s = make_state(kStereo);
    std::vector<float> first = stereo_block(kFrames, 1.0F, 1.0F);
    apply(s, first, first.size(), Settings{0, 100}, false, 2);
    EXPECT_EQ(first, stereo_block(kFrames, 1.0F, 1.0F));

    std::vector<float> second = stereo_block(kFrames, 1.0F, 1.0F);
    apply(s, second, second.size(), Settings{100, 100}, false, 2);
    for (std::size_t n = 1; n <= kFrames; ++n) {
        // The ramp moves on the first frame and reaches its target on the last. With eight frames
        // the left gain runs 0.875, 0.75 and so on down to about 0.
        const float t = static_cast<float>(n) / kFrames;
        EXPECT_NEAR(second[2 * (n - 1)], 1.0F + (kQuarterTurnCos - 1.0F) * t, 1e-6F) << n;
        EXPECT_EQ(second[2 * (n - 1) + 1], 1.0F);
    }
    // Settled: the next block is at the new gain throughout.
    std::vector<float> third = stereo_block(kFrames, 1.0F, 1.0F);
    apply(s, third, third.size(), Settings{100, 100}, false, 2);
    for (std::size_t f = 0; f < kFrames; ++f) EXPECT_NEAR(third[2 * f], 0.0F, 1e-6F);
}

TEST(Stereo, FirstBlockOfANewStateIsNotRamped) {
    StereoState s = make_state(kStereo);
    std::vector<float> block = stereo_block(4, 1.0F, 1.0F);
    apply(s, block, block.size(), Settings{-100, 100}, false, 2);
    for (std::size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(block[2 * f], 1.0F);
        EXPECT_NEAR(block[2 * f + 1], 0.0F, 1e-6F);
    }
}

TEST(Stereo, WidthRampNormalisesEveryChannelOnTheWay) {
    StereoState s = make_state(k51);
    std::vector<float> warm(6, 0.0F);
    // Gives the state a remembered width of 100. Without this block the next one would start at
    // width 200 with no ramp to observe.
    apply(s, warm, warm.size(), Settings{0, 100}, false, 6);
    std::vector<float> block;
    for (int f = 0; f < 2; ++f) block.insert(block.end(), {0.0F, 0.0F, 1.0F, 1.0F, 0.0F, 0.0F});
    apply(s, block, block.size(), Settings{0, 200}, false, 6);
    // Index 2 is the centre of the first frame and 8 the centre of the second, so two frames show
    // the midpoint and the end of the ramp.
    EXPECT_NEAR(block[2], 1.0F / 1.5F, 1e-6F);  // halfway: width 1.5
    EXPECT_NEAR(block[8], 0.5F, 1e-6F);         // last frame: width 2
    EXPECT_NEAR(block[9], 0.5F, 1e-6F);
}

TEST(Stereo, MonoFoldDown) {
    struct Case {
        const char* name;
        channels::Layout layout;
        std::uint64_t source_channels;
        std::vector<float> frame;
        std::vector<float> want;
    };
    // The fold is the mean of the front pair, (0.8 - 0.2) / 2 = 0.3. For a stereo source spread
    // over six channels the other four are cleared and add nothing, since they hold no material of
    // their own.
    const Case cases[] = {
        {"stereo", kStereo, 2, {0.8F, -0.2F}, {0.3F, 0.3F}},
        {"stereo source upmixed to 5.1", k51, 2, {0.8F, -0.2F, 0.5F, 0.5F, 0.5F, 0.5F}, {0.3F, 0.3F, 0, 0, 0, 0}},
        {"single channel layout is untouched", {P::FrontCentre}, 1, {0.7F}, {0.7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> block = c.frame;
        fold_to_mono(block, block.size(), c.layout, c.source_channels);
        ASSERT_EQ(block.size(), c.want.size());
        for (std::size_t i = 0; i < block.size(); ++i) EXPECT_NEAR(block[i], c.want[i], 1e-6F) << i;
    }
}

TEST(Stereo, MonoOnA51SourceUsesTheCentreDownmix) {
    const std::vector<float> weights = channels::mix_matrix(k51, 6);
    std::vector<float> block = {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F};
    float m = 0.0F;
    // The first six matrix entries serve as the weights for one mixed output sample.
    for (std::size_t c = 0; c < 6; ++c) m += block[c] * weights[c];
    StereoState s = make_state(k51);
    apply(s, block, block.size(), Settings{0, 200}, true, 6);  // mono also turns widening off
    EXPECT_NEAR(block[0], m, 1e-6F);
    EXPECT_NEAR(block[1], m, 1e-6F);
    for (std::size_t c = 2; c < 6; ++c) EXPECT_EQ(block[c], 0.0F) << c;
}

// With no front pair to hold the result, both side channels must carry the same non-zero sum.
TEST(Stereo, LayoutWithoutFrontPairCarriesTheFoldOnEveryChannel) {
    const channels::Layout sides = {P::SideLeft, P::SideRight};
    std::vector<float> block = {0.4F, 0.0F};
    fold_to_mono(block, block.size(), sides, 2);
    EXPECT_EQ(block[0], block[1]);
    EXPECT_NE(block[0], 0.0F);
}

TEST(Stereo, RearAndSidePairsAreBalancedToo) {
    const channels::Layout l71 = {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe,
                                  P::RearLeft,  P::RearRight,  P::SideLeft,    P::SideRight};
    StereoState s = make_state(l71);
    std::vector<float> block(8, 1.0F);
    apply(s, block, block.size(), Settings{-100, 100}, false, 8);
    // Full left balance silences the right member of each pair, at indexes 1, 5 and 7. The centre
    // and LFE belong to no pair and keep their level.
    const std::vector<bool> silenced = {false, true, false, false, false, true, false, true};
    for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(std::fabs(block[c]) < 1e-6F, silenced[c]) << c;
}

TEST(Stereo, TrailingPartialFrameIsLeftAlone) {
    StereoState s = make_state(kStereo);
    std::vector<float> block = {1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F};
    // Seven samples are three stereo frames and one spare. The spare belongs to no whole frame and
    // must come through unchanged.
    apply(s, block, 7, Settings{100, 100}, false, 2);
    for (std::size_t f = 0; f < 3; ++f) EXPECT_NEAR(block[2 * f], 0.0F, 1e-6F);
    EXPECT_EQ(block[6], 1.0F);

    std::vector<float> mono = {0.8F, 0.2F, 0.8F, 0.2F, 0.9F};
    // The fold obeys the same rule: two frames become 0.5 and the fifth sample stays.
    fold_to_mono(mono, 5, kStereo, 2);
    EXPECT_EQ(mono[4], 0.9F);
    EXPECT_NEAR(mono[2], 0.5F, 1e-6F);
}

}  // namespace
}  // namespace larkspin::stereo
