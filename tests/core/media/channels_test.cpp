#include "core/media/channels.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace larkspin::channels {
namespace {

using P = ChannelPos;
constexpr float g = 0.70710677f;

const Layout kStereo = {P::FrontLeft, P::FrontRight};
const Layout kMono = {P::FrontCentre};
const Layout k51 = {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight};
const Layout k71 = {P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe,
                    P::RearLeft,  P::RearRight,  P::SideLeft,    P::SideRight};

// Gain of the route source -> output, 0 when there is none.
float gain(const ChannelMixer& mixer, std::uint64_t source, std::uint64_t output) {
    float total = 0.0f;
    for (const Route& r : mixer.routes().value())
        if (r.source == source && r.output == output) total += r.gain;
    return total;
}

TEST(ChannelLayouts, DefaultLayoutPerCount) {
    EXPECT_TRUE(default_layout(0).empty());
    EXPECT_EQ(default_layout(1), kMono);
    EXPECT_EQ(default_layout(2), kStereo);
    EXPECT_EQ(default_layout(3), (Layout{P::FrontLeft, P::FrontRight, P::FrontCentre}));
    EXPECT_EQ(default_layout(4), (Layout{P::FrontLeft, P::FrontRight, P::RearLeft, P::RearRight}));
    EXPECT_EQ(default_layout(5), (Layout{P::FrontLeft, P::FrontRight, P::FrontCentre, P::RearLeft, P::RearRight}));
    EXPECT_EQ(default_layout(6), k51);
    EXPECT_EQ(default_layout(7), (Layout{P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft,
                                         P::RearRight, P::RearCentre}));
    EXPECT_EQ(default_layout(8), k71);
    Layout ten = k71;
    ten.push_back(P::Other);
    ten.push_back(P::Other);
    EXPECT_EQ(default_layout(10), ten);
}

TEST(ChannelLayouts, FromSpeakerMask) {
    EXPECT_EQ(layout_from_mask(0x3F, 6), k51);
    EXPECT_EQ(layout_from_mask(0x60F, 6),
              (Layout{P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::SideLeft, P::SideRight}));
    // A lone channel is centred, whichever speaker the mask names.
    EXPECT_EQ(layout_from_mask(0x1, 1), kMono);
    EXPECT_EQ(layout_from_mask(0x400, 1), kMono);
    // A count that disagrees with the mask wins.
    EXPECT_EQ(layout_from_mask(0x3, 6), k51);
    // Top speakers fold onto three positions; bits 18 and above are Other.
    EXPECT_EQ(layout_from_mask((1u << 11) | (1u << 12) | (1u << 14) | (1u << 15) | (1u << 17) | (1u << 18), 6),
              (Layout{P::TopCentre, P::TopLeft, P::TopRight, P::TopLeft, P::TopRight, P::Other}));
}

TEST(ChannelLayouts, FromChannelDescription) {
    using media::ChannelsDesc;
    EXPECT_EQ(layout_from_channels(ChannelsDesc::positioned(0x3F)), k51);
    EXPECT_EQ(layout_from_channels(ChannelsDesc::positioned(0x4)), kMono);
    EXPECT_EQ(layout_from_channels(ChannelsDesc::positioned(0x2)), kMono);
    // Bits beyond 32 cannot be placed: the count decides.
    EXPECT_EQ(layout_from_channels(ChannelsDesc::positioned(0x3 | (std::uint64_t{1} << 40))),
              default_layout(3));
    EXPECT_EQ(layout_from_channels(ChannelsDesc::discrete_count(2)), kStereo);
    ChannelsDesc ambisonic;
    ambisonic.kind = ChannelsDesc::Kind::Ambisonic;
    ambisonic.ambisonic_order = 1;
    EXPECT_EQ(layout_from_channels(ambisonic), default_layout(4));
    ChannelsDesc custom;
    custom.kind = ChannelsDesc::Kind::Custom;
    custom.labels = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(layout_from_channels(custom), default_layout(5));
    EXPECT_TRUE(layout_from_channels(ChannelsDesc{}).empty());
}

TEST(ChannelLayouts, PackAndUnpack) {
    EXPECT_EQ(pack_layout(kStereo), 0x21u);
    EXPECT_EQ(pack_layout(k51), 0x654321u);
    EXPECT_EQ(pack_layout({}), 0u);
    EXPECT_EQ(pack_layout(default_layout(16)), 0xFFFFFFFFBA654321ull);
    EXPECT_EQ(pack_layout(default_layout(17)), 0u);

    for (std::uint16_t n : {1, 2, 6, 8, 16}) EXPECT_EQ(unpack_layout(pack_layout(default_layout(n)), n), default_layout(n));
    const Layout odd = {P::TopCentre, P::Other, P::FrontRightCentre};
    EXPECT_EQ(unpack_layout(pack_layout(odd), 3), odd);
    // Nibble count (up to the first zero) must match the channel count.
    EXPECT_EQ(unpack_layout(0x21, 6), k51);
    EXPECT_EQ(unpack_layout(0x654321, 2), kStereo);
    EXPECT_EQ(unpack_layout(0x6540231, 3), (Layout{P::FrontLeft, P::FrontCentre, P::FrontRight}));
    EXPECT_EQ(unpack_layout(0x6540321, 7), default_layout(7));
    EXPECT_TRUE(unpack_layout(0, 0).empty());
}

TEST(ChannelLayouts, FrontPairAndMirrorPairs) {
    EXPECT_EQ(front_pair(k51), (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
    EXPECT_EQ(front_pair({P::FrontRight, P::Lfe, P::FrontLeft}), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
    EXPECT_FALSE(front_pair(kMono).has_value());
    EXPECT_FALSE(front_pair({P::FrontLeft, P::RearRight}).has_value());

    using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    EXPECT_EQ(mirror_pairs(k71), (Pairs{{0, 1}, {4, 5}, {6, 7}}));
    EXPECT_EQ(mirror_pairs({P::TopRight, P::SideLeft, P::TopLeft, P::FrontLeftCentre, P::FrontRightCentre}),
              (Pairs{{2, 0}, {3, 4}}));
    EXPECT_TRUE(mirror_pairs(kMono).empty());
}

TEST(ChannelMixer, IdenticalLayoutsPassThrough) {
    const ChannelMixer mixer(k51, k51);
    EXPECT_TRUE(mixer.passthrough());
    EXPECT_TRUE(mixer.built_for(k51, k51));
    EXPECT_FALSE(mixer.built_for(k51, kStereo));
    std::vector<float> out = {9.0f};
    const std::vector<float> in = {1, 2, 3, 4, 5, 6, 7};  // partial frame kept as is
    mixer.apply(in, out);
    EXPECT_EQ(out, (std::vector<float>{9, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(ChannelMixer({}, {}).passthrough());
}

TEST(ChannelMixer, FiveOneToStereoIsNormalised) {
    const ChannelMixer mixer(k51, kStereo);
    const float sum = 1.0f + 2.0f * g;
    EXPECT_NEAR(gain(mixer, 0, 0), 1.0f / sum, 1e-6);
    EXPECT_NEAR(gain(mixer, 0, 0), 0.4142f, 1e-4);
    EXPECT_NEAR(gain(mixer, 1, 1), 1.0f / sum, 1e-6);
    EXPECT_NEAR(gain(mixer, 2, 0), g / sum, 1e-6);
    EXPECT_NEAR(gain(mixer, 2, 1), g / sum, 1e-6);
    EXPECT_NEAR(gain(mixer, 4, 0), g / sum, 1e-6);
    EXPECT_NEAR(gain(mixer, 5, 1), g / sum, 1e-6);
    EXPECT_EQ(gain(mixer, 3, 0) + gain(mixer, 3, 1), 0.0f);  // LFE dropped
    EXPECT_EQ(gain(mixer, 0, 1) + gain(mixer, 4, 1) + gain(mixer, 5, 0), 0.0f);

    // All channels at full scale: each output reaches exactly full scale.
    std::vector<float> out;
    mixer.apply(std::vector<float>(6 * 3 + 2, 1.0f), out);  // 3 frames and a partial one
    ASSERT_EQ(out.size(), 6u);
    for (float v : out) EXPECT_NEAR(v, 1.0f, 1e-6);
}

TEST(ChannelMixer, MonoAndStereoFolds) {
    const ChannelMixer up(kMono, kStereo);
    EXPECT_EQ(*up.routes(), (std::vector<Route>{{0, 0, 1.0f}, {0, 1, 1.0f}}));
    std::vector<float> out;
    up.apply(std::vector<float>{0.25f, -0.5f}, out);
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));

    const ChannelMixer down(kStereo, kMono);
    EXPECT_NEAR(gain(down, 0, 0), 0.5f, 1e-6);
    EXPECT_NEAR(gain(down, 1, 0), 0.5f, 1e-6);

    // A lone channel goes to both fronts (whatever its position), else the
    // centre, else the first output.
    EXPECT_EQ(*ChannelMixer({P::RearLeft}, k51).routes(), (std::vector<Route>{{0, 0, 1.0f}, {0, 1, 1.0f}}));
    EXPECT_EQ(*ChannelMixer({P::FrontLeft}, {P::Lfe, P::FrontCentre}).routes(), (std::vector<Route>{{0, 1, 1.0f}}));
    EXPECT_EQ(*ChannelMixer(kMono, {P::RearLeft, P::RearRight}).routes(), (std::vector<Route>{{0, 0, 1.0f}}));

    out.clear();
    ChannelMixer(kStereo, {}).apply(std::vector<float>{1, 2}, out);
    ChannelMixer({}, kStereo).apply(std::vector<float>{1, 2}, out);
    EXPECT_TRUE(out.empty());
}

TEST(ChannelMixer, SevenOneToFiveOneFoldsSidesIntoRears) {
    const ChannelMixer mixer(k71, k51);
    // Before normalisation both rear outputs take g from rear and g from side.
    const float scale = 1.0f / (2.0f * g);
    EXPECT_NEAR(gain(mixer, 0, 0), 0.7071f, 1e-4);
    EXPECT_NEAR(gain(mixer, 3, 3), scale, 1e-6);
    EXPECT_NEAR(gain(mixer, 4, 4), g * scale, 1e-6);
    EXPECT_NEAR(gain(mixer, 6, 4), g * scale, 1e-6);
    EXPECT_NEAR(gain(mixer, 7, 5), g * scale, 1e-6);

    // With all four surrounds present on both sides nothing is scaled.
    const ChannelMixer same_surround(k71, {P::SideLeft, P::SideRight, P::RearLeft, P::RearRight});
    EXPECT_EQ(*same_surround.routes(), (std::vector<Route>{{4, 2, 1.0f}, {5, 3, 1.0f}, {6, 0, 1.0f}, {7, 1, 1.0f}}));
}

TEST(ChannelMixer, RoutesOfUncommonPositions) {
    const Layout stereo_c = {P::FrontLeft, P::FrontRight, P::FrontCentre};
    // Rear centre splits over the rears when present, else the fronts.
    const ChannelMixer rc({P::FrontLeft, P::RearCentre}, {P::FrontLeft, P::FrontRight, P::RearLeft, P::RearRight});
    EXPECT_NEAR(gain(rc, 1, 2), g, 1e-6);
    EXPECT_NEAR(gain(rc, 1, 3), g, 1e-6);
    // Centre and rear centre both spread over the fronts: 2g per output, scaled down.
    const ChannelMixer rc_front({P::FrontCentre, P::RearCentre}, kStereo);
    EXPECT_NEAR(gain(rc_front, 1, 0), g / (2 * g), 1e-6);
    // Top centre goes to the fronts at half gain; top left to front left at g.
    const ChannelMixer tops({P::TopCentre, P::TopLeft, P::FrontRightCentre}, stereo_c);
    EXPECT_NEAR(gain(tops, 0, 0), 0.5f / (0.5f + g), 1e-6);
    EXPECT_NEAR(gain(tops, 1, 0), g / (0.5f + g), 1e-6);
    EXPECT_NEAR(gain(tops, 2, 1), g / (0.5f + g), 1e-6);
    // Other keeps its index when the output has Other there, else alternates sides.
    const ChannelMixer other({P::FrontLeft, P::FrontRight, P::Other, P::Other},
                             {P::FrontLeft, P::FrontRight, P::Other});
    EXPECT_NEAR(gain(other, 2, 2), 1.0f / (1.0f + g), 1e-6);
    EXPECT_NEAR(gain(other, 3, 1), g / (1.0f + g), 1e-6);
    // Surrounds with nowhere to go but the centre.
    const ChannelMixer to_centre({P::RearLeft, P::SideRight}, kMono);
    EXPECT_EQ(*to_centre.routes(), (std::vector<Route>{{0, 0, 0.5f}, {1, 0, 0.5f}}));
}

TEST(ChannelMixer, MixMatrixForMonoFoldDown) {
    EXPECT_EQ(mix_matrix(k51, 2), (std::vector<float>{0.5f, 0.5f, 0, 0, 0, 0}));
    EXPECT_EQ(mix_matrix(kMono, 2), (std::vector<float>{1.0f}));
    EXPECT_EQ(mix_matrix(kMono, 6), (std::vector<float>{1.0f}));
    // More than two output channels: the gains of a fold into the centre.
    const float sum = 2 * g + 1 + 1;  // FL, FR at g, FC at 1, each rear at 0.5
    const auto w = mix_matrix(k51, 6);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_NEAR(w[0], g / sum, 1e-6);
    EXPECT_NEAR(w[2], 1.0f / sum, 1e-6);
    EXPECT_EQ(w[3], 0.0f);
    EXPECT_NEAR(w[4], 0.5f / sum, 1e-6);
}

}  // namespace
}  // namespace larkspin::channels
