// The pure parts of the decoder: the crossfade mix, the automix schedule, the
// test-tone plans, the stored settings and the small loading helpers.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/audio/decoder/settings.hpp"
#include "core/audio/decoder/support.hpp"
#include "core/audio/decoder/test_tone_run.hpp"
#include "core/audio/decoder/transition.hpp"
#include "core/audio/engine/player_events.hpp"

namespace larkspin::decoder {
namespace {

using channels::ChannelPos;

// Both gains come from one angle that runs from 0 towards a quarter turn over the fade: the
// outgoing track is scaled by its cosine and the incoming by its sine, so the squares of the gains
// add up to 1 at every frame.
TEST(CrossfadeMix, EqualPowerCurveOverTheScheduleThenCutsTheOutgoingTrack) {
    // In order: fade_start, incoming_start, length and done, all counted in frames, not samples.
    MixSchedule s{0, 0, 4, 0};
    const std::vector<float> out_block(2 * 6, 1.0F);  // 6 stereo frames of 1.0
    const std::vector<float> in_block(2 * 6, 0.5F);
    std::vector<float> mixed;
    const auto [taken_out, taken_in] = crossfade::mix(s, out_block, in_block, false, false, 2, mixed);
    // Only the 4 frames of the fade are produced; the outgoing track is cut at its end.
    EXPECT_EQ(taken_out, 4u);
    EXPECT_EQ(taken_in, 4u);
    // The mix advances the schedule it is given, so the fade's position carries over from one
    // block to the next.
    EXPECT_EQ(s.done, 4u);
    ASSERT_EQ(mixed.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        // The angle for frame 2 is pi/4, so the expected sample is 0.7071 + 0.5 * 0.7071 = 1.0607.
        // The last frame is at 3/4 of the quarter turn, so the outgoing track is still audible
        // there.
        const float theta = static_cast<float>(i) / 4.0F * std::numbers::pi_v<float> / 2.0F;
        EXPECT_NEAR(mixed[2 * i], std::cos(theta) + 0.5F * std::sin(theta), 1e-6) << i;
        // The angle advances once per frame, so both channels of a frame get the same gain.
        EXPECT_EQ(mixed[2 * i], mixed[2 * i + 1]);
    }
}

TEST(CrossfadeMix, IncomingStartsAtItsFrameButNeverBeforeWhatWasProduced) {
    // Fade from frame 2, incoming from frame 3: frames 0..2 are outgoing only.
    MixSchedule s{2, 3, 4, 0};
    const std::vector<float> out_block(4, 1.0F);  // 4 mono frames
    const std::vector<float> in_block(4, 0.25F);
    std::vector<float> mixed;
    auto [o, i] = crossfade::mix(s, out_block, in_block, false, false, 1, mixed);
    // The fade would run on to frame 6 and the incoming block could fill it, but an outgoing track
    // that has not ended limits the output to the frames it supplied.
    EXPECT_EQ(o, 4u);
    EXPECT_EQ(i, 1u);  // only the frame at index 3 came from the incoming block
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_FLOAT_EQ(mixed[0], 1.0F);
    EXPECT_FLOAT_EQ(mixed[1], 1.0F);
    EXPECT_FLOAT_EQ(mixed[2], 1.0F);  // theta 0 at the fade start
    // Frame 3 is one frame into a fade of four, hence 0.25 of the quarter turn. The incoming track
    // enters at the gain the fade has reached by then, not at the start of the curve.
    const float theta = 0.25F * std::numbers::pi_v<float> / 2.0F;
    EXPECT_NEAR(mixed[3], std::cos(theta) + 0.25F * std::sin(theta), 1e-6);
}

TEST(CrossfadeMix, EndedOutgoingTrackLeavesTheIncomingAloneOrSilence) {
    MixSchedule s{0, 0, 10, 0};
    const std::vector<float> out_block(2, 1.0F);  // 2 mono frames, then ended
    const std::vector<float> in_block(3, 0.5F);
    std::vector<float> mixed;
    // The first flag says that the outgoing track has ended. Its short block then no longer limits
    // the output, and the third frame is made from the incoming block alone.
    auto [o, i] = crossfade::mix(s, out_block, in_block, true, false, 1, mixed);
    EXPECT_EQ(o, 2u);
    EXPECT_EQ(i, 3u);
    ASSERT_EQ(mixed.size(), 3u);
    const float theta2 = 0.2F * std::numbers::pi_v<float> / 2.0F;
    // The incoming track keeps to the fade curve when it is alone, instead of jumping to full
    // level: frame 2 of 10 gives 0.5 * sin(0.314), about 0.155.
    EXPECT_NEAR(mixed[2], 0.5F * std::sin(theta2), 1e-6);
}

// Plan times are in microseconds of the track and the results in output frames at 48000 Hz. At
// speed 2.0, the 500000 us left before the start last 0.25 s, which is 12000 frames; the latency
// of 100 frames is added unscaled, giving 12100. The two-second fade shrinks to 48000 frames, and
// latency does not lengthen it.
TEST(AutomixSchedule, FramesFromThePlanAtTheSpeed) {
    struct Case {
        std::uint64_t start, end, now;
        float speed;
        std::uint64_t latency;
        std::optional<MixSchedule> want;
    };
    const Case cases[] = {
        {10'000'000, 12'000'000, 9'500'000, 1.0F, 0, MixSchedule{24000, 24000, 96000, 0}},
        {10'000'000, 12'000'000, 9'500'000, 2.0F, 100, MixSchedule{12100, 12100, 48000, 0}},
        {10'000'000, 10'000'000, 0, 1.0F, 0, std::nullopt},         // empty plan
        {10'000'000, 12'000'000, 10'100'000, 1.0F, 0, std::nullopt},  // start already behind
    };
    for (const auto& c : cases) {
        const auto got = automix::beat_fade_schedule(c.start, c.end, c.now, 48000, c.speed, c.latency);
        // Stops the test on a mismatch, so that c.want holds a value wherever it is read below.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->fade_start, c.want->fade_start);
        EXPECT_EQ(got->incoming_start, c.want->incoming_start);
        EXPECT_EQ(got->length, c.want->length);
        EXPECT_EQ(got->done, 0u);
    }
}

TEST(TestTonePlan, BeepsForEveryLayout) {
    using P = ChannelPos;
    using T = audio::TonePhase;
    struct Case {
        channels::Layout layout;
        bool mono;
        // The segments in playing order, each with the indices of the channels that sound and its
        // label.
        std::vector<std::pair<std::vector<std::size_t>, T>> want;
        std::optional<double> fourth_hz;
    };
    // Speakers are found by position, not by index: with right stored before left, the left beep
    // sounds on channel 1. Two channels with no left or right are taken in index order, and a
    // single channel plays all three beeps. The mono flag reduces 5.1 to left, right and both. A
    // repeated position beeps only on its first channel, and the left beep precedes the centre
    // even when its channel comes last.
    const std::vector<Case> cases = {
        {{P::FrontLeft, P::FrontRight}, false, {{{0}, T::Left}, {{1}, T::Right}, {{0, 1}, T::Both}}, {}},
        {{P::FrontRight, P::FrontLeft}, false, {{{1}, T::Left}, {{0}, T::Right}, {{1, 0}, T::Both}}, {}},
        {{P::FrontCentre, P::Lfe}, false, {{{0}, T::Left}, {{1}, T::Right}, {{0, 1}, T::Both}}, {}},
        {{P::FrontCentre}, false, {{{0}, T::Left}, {{0}, T::Right}, {{0}, T::Both}}, {}},
        {{P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight},
         false,
         {{{0}, T::Left}, {{1}, T::Right}, {{2}, T::Center}, {{3}, T::Lfe}, {{4}, T::BackLeft}, {{5}, T::BackRight}},
         60.0},
        {{P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight},
         true,
         {{{0}, T::Left}, {{1}, T::Right}, {{0, 1}, T::Both}},
         {}},
        {{P::FrontLeft, P::FrontRight, P::FrontCentre, P::Lfe, P::RearLeft, P::RearRight, P::SideLeft, P::SideRight},
         false,
         {{{0}, T::Left}, {{1}, T::Right}, {{2}, T::Center}, {{3}, T::Lfe}, {{4}, T::BackLeft}, {{5}, T::BackRight},
          {{6}, T::SideLeft}, {{7}, T::SideRight}},
         {}},
        {{P::FrontCentre, P::FrontCentre, P::FrontLeft}, false, {{{2}, T::Left}, {{0}, T::Center}}, {}},
        {{}, false, {}, {}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto& c = cases[n];
        std::vector<std::uint8_t> positions;
        for (const auto p : c.layout) positions.push_back(static_cast<std::uint8_t>(p));
        const auto plan = tone::TestTonePlan::for_layout(positions, c.mono);
        // The channel count is that of the whole layout, including channels that never beep, as in
        // 5.1 with the mono flag.
        EXPECT_EQ(plan.channels, c.layout.size()) << n;
        // Must stop the test on a mismatch, since the segments are indexed by the expected count
        // below.
        ASSERT_EQ(plan.segments.size(), c.want.size()) << n;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(plan.segments[i].channel_list, c.want[i].first) << n << "/" << i;
            EXPECT_EQ(plan.segments[i].label, static_cast<std::uint32_t>(c.want[i].second)) << n << "/" << i;
        }
        if (c.fourth_hz) {
            EXPECT_EQ(plan.segments[3].frequency, *c.fourth_hz) << n;
        }
    }
}

// The result tells whether the command is a stored setting, not whether its value was in range:
// clamped values return true as well. One state serves the whole test, so values carry over from
// step to step.
TEST(DecoderSettings, ClampedAsStored) {
    audio::PlaybackState s;
    using C = audio::AudioCmd;
    EXPECT_TRUE(apply_setting(C::SetVolume{1.5F}, s));
    EXPECT_EQ(s.volume.load(), 1.0F);
    EXPECT_TRUE(apply_setting(C::SetVolume{-0.2F}, s));
    EXPECT_EQ(s.volume.load(), 0.0F);
    // A volume that is not a number would reach every output sample: it is silence.
    s.volume.store(0.5F);
    EXPECT_TRUE(apply_setting(C::SetVolume{std::nanf("")}, s));
    EXPECT_EQ(s.volume.load(), 0.0F);
    EXPECT_TRUE(apply_setting(C::SetPitchSemitones{20}, s));
    EXPECT_EQ(s.pitch_semitones.load(), 12);
    EXPECT_TRUE(apply_setting(C::SetBalance{-150}, s));
    EXPECT_EQ(s.balance.load(), -100);
    EXPECT_TRUE(apply_setting(C::SetStereoWidth{250}, s));
    EXPECT_EQ(s.stereo_width.load(), 200);
    EXPECT_TRUE(apply_setting(C::SetStereoWidth{-5}, s));
    EXPECT_EQ(s.stereo_width.load(), 0);
    EXPECT_TRUE(apply_setting(C::SetSpeed{0.3F}, s));
    // The requested speed is stored already clamped, the same as the speed in effect.
    EXPECT_EQ(s.requested_speed.load(), 0.5F);
    EXPECT_EQ(s.speed.load(), 0.5F);
    EXPECT_TRUE(apply_setting(C::SetSpeed{3.0F}, s));
    EXPECT_EQ(s.speed.load(), 2.0F);
    // Values that are not finite still count as handled, and the speed read after both is the 2.0
    // stored before them.
    EXPECT_TRUE(apply_setting(C::SetSpeed{std::nanf("")}, s));
    EXPECT_TRUE(apply_setting(C::SetSpeed{INFINITY}, s));
    EXPECT_EQ(s.speed.load(), 2.0F);
    EXPECT_TRUE(apply_setting(C::SetCrossfade{4000}, s));
    EXPECT_EQ(s.crossfade_ms.load(), 4000u);
    // Transport commands are not settings, so they return false.
    EXPECT_FALSE(apply_setting(C::Pause{}, s));
    EXPECT_FALSE(apply_setting(C::Seek{5}, s));
}

TEST(PublicAddress, Ipv4Ranges) {
    auto ip = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return a | (b << 8) | (c << 16) | (d << 24);
    };
    struct Case {
        std::uint32_t address;
        bool public_;
    };
    const Case cases[] = {
        {ip(8, 8, 8, 8), true},          {ip(10, 1, 2, 3), false},      {ip(127, 0, 0, 1), false},
        {ip(169, 254, 1, 1), false},     {ip(172, 16, 0, 1), false},    {ip(172, 31, 255, 255), false},
        {ip(192, 168, 0, 1), false},     {ip(100, 64, 0, 1), false},    {ip(100, 127, 255, 255), false},
        {ip(0, 1, 2, 3), false},         {ip(255, 255, 255, 255), false}, {ip(0, 0, 0, 0), false},
        {ip(172, 32, 0, 1), true},       {ip(100, 128, 0, 1), true},    {ip(169, 253, 1, 1), true},
        {ip(192, 169, 0, 1), true},
    };
    for (const auto& c : cases) EXPECT_EQ(net_guard::is_public_ipv4(c.address), c.public_) << std::hex << c.address;
}

}  // namespace
}  // namespace larkspin::decoder
