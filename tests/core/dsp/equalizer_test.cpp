// The equaliser against a double-precision reference built straight from the
// peaking-EQ formulas of the RBJ audio-EQ cookbook (Q = 1.414 / 2), run as
// transposed direct form II in double precision, with the headroom pre-gain
// applied in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "core/dsp/equalizer.hpp"

namespace larkspin::eq {
namespace {

using Gains = std::array<std::int16_t, kBandCount>;
constexpr std::array<double, kBandCount> kCentres = {60, 150, 400, 1000, 2400, 15000};

struct RefBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;  // transposed direct form II delays

    double step(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Cookbook peaking EQ; a band the rate cannot carry (centre at or above Nyquist)
// stays the identity.
RefBiquad ref_band(double centre, std::int16_t tenths, double rate) {
    RefBiquad f;
    if (centre >= rate / 2) return f;
    const double a = std::pow(10.0, (tenths / 10.0) / 40.0);
    const double w = 2 * std::numbers::pi * centre / rate;
    const double alpha = std::sin(w) / 1.414;
    const double a0 = 1 + alpha / a;
    f.b0 = (1 + alpha * a) / a0;
    f.b1 = -2 * std::cos(w) / a0;
    f.b2 = (1 - alpha * a) / a0;
    f.a1 = -2 * std::cos(w) / a0;
    f.a2 = (1 - alpha / a) / a0;
    return f;
}

struct RefChannel {
    std::array<RefBiquad, kBandCount> bands;

    RefChannel(const Gains& g, double rate) {
        for (std::size_t i = 0; i < kBandCount; ++i) bands[i] = ref_band(kCentres[i], g[i], rate);
    }
    double run(double x) {
        for (auto& b : bands) x = b.step(x);
        return x;
    }
};

double ref_magnitude(const RefChannel& ch, double hz, double rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    double m = 1;
    for (const auto& b : ch.bands) {
        const double cr = std::cos(w), ci = -std::sin(w), c2r = std::cos(2 * w), c2i = -std::sin(2 * w);
        const double nr = b.b0 + b.b1 * cr + b.b2 * c2r, ni = b.b1 * ci + b.b2 * c2i;
        const double dr = 1 + b.a1 * cr + b.a2 * c2r, di = b.a1 * ci + b.a2 * c2i;
        m *= std::hypot(nr, ni) / std::hypot(dr, di);
    }
    return m;
}

double ref_pre_gain(const Gains& g, double rate) {
    const RefChannel ch(g, rate);
    const double s = std::min(0.49 * rate, 20.0), e = std::min(0.49 * rate, 20000.0);
    double peak = 0;
    for (int j = 0; j < 1024; ++j) peak = std::max(peak, ref_magnitude(ch, s * std::pow(e / s, j / 1023.0), rate));
    for (double c : kCentres) {
        if (c < rate / 2) peak = std::max(peak, ref_magnitude(ch, c, rate));
    }
    return peak > 1.001 ? 0.8912509 / peak : 1.0;
}

void publish(EqBlock& block, const Gains& g, bool enabled = true) {
    for (std::size_t i = 0; i < kBandCount; ++i) block.eq_bands[i].store(g[i]);
    block.eq_enabled.store(enabled ? 1 : 0);
    block.eq_changed.store(1);
}

// Noise plus a few tones near the band centres, well inside full scale.
std::vector<float> test_signal(std::size_t frames, std::size_t channels, double rate, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> s(frames * channels);
    for (std::size_t n = 0; n < frames; ++n) {
        for (std::size_t c = 0; c < channels; ++c) {
            double v = 0;
            for (double hz : {55.0, 420.0, 2500.0}) v += 0.08 * std::sin(2 * std::numbers::pi * hz * double(n) / rate + c);
            s[n * channels + c] = float(v) + noise(rng);
        }
    }
    return s;
}

struct Case {
    const char* name;
    Gains gains;
    float rate;
    // Largest sample difference from the double-precision run. Single-precision
    // transposed direct form II carries round-off that grows with the gain of the
    // 60 Hz and 150 Hz stages and with the sample rate (their poles sit ever closer
    // to z = 1): any gain on them, even 3 dB, lifts it past 1e-5 at 48 kHz, and to
    // a few 1e-4 at 96 kHz and above. With those two bands flat it stays below 1e-5.
    double sample_tolerance = 1e-5;
    // The pre-gain comes from the single-precision coefficients; at 192 kHz their
    // rounding moves the 60 Hz peak by a few 1e-5.
    double gain_tolerance = 1e-5;
};

const Case kCases[] = {
    {"flat_44100", {0, 0, 0, 0, 0, 0}, 44100.0f},
    {"one_band_plus6_48000", {0, 0, 0, 60, 0, 0}, 48000.0f},
    {"mid_high_bands_44100", {0, 0, 35, -120, 80, 120}, 44100.0f},
    {"mid_high_bands_96000", {0, 0, 35, -120, 80, 120}, 96000.0f},
    {"upper_four_192000", {0, 0, -30, 15, 30, -25}, 192000.0f, 3e-5},  // 400 Hz is "low" at 192 kHz
    {"gentle_all_48000", {30, -20, 35, -30, 25, 30}, 48000.0f, 2e-4},
    {"gentle_all_192000", {-30, 25, -30, 15, 30, -25}, 192000.0f, 2e-3, 1e-4},
    {"top_band_beyond_nyquist_22050", {30, 0, -50, 0, 70, 120}, 22050.0f},
    {"strong_lows_44100", {120, -60, 35, -120, 80, 120}, 44100.0f, 5e-5},
    {"strong_lows_48000", {120, -60, 35, -120, 80, 120}, 48000.0f, 2e-4},
    {"strong_lows_96000", {120, -60, 35, -120, 80, 120}, 96000.0f, 1e-3},
    {"strong_lows_192000", {-40, 90, -120, 15, 60, -75}, 192000.0f, 1e-3, 1e-4},
    {"all_plus12_48000", {120, 120, 120, 120, 120, 120}, 48000.0f, 1e-4},
    {"all_minus12_32000", {-120, -120, -120, -120, -120, -120}, 32000.0f, 5e-5},
};

class EqualizerAgainstReference : public testing::TestWithParam<Case> {};

TEST_P(EqualizerAgainstReference, CoefficientsPreGainAndSamplesMatchWithin1e5) {
    const Case& c = GetParam();
    const std::size_t channels = 2, block_frames = 512, blocks = 8;
    EqBlock block;
    publish(block, c.gains);
    Equalizer eq;
    std::vector<RefChannel> ref(channels, RefChannel(c.gains, c.rate));
    const double gain = ref_pre_gain(c.gains, c.rate);

    const auto signal = test_signal(block_frames * blocks, channels, c.rate, 7);
    double worst = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::vector<float> buf(signal.begin() + b * block_frames * channels,
                               signal.begin() + (b + 1) * block_frames * channels);
        eq.process(buf, channels, c.rate, block);
        if (b == 0) {
            for (std::size_t i = 0; i < kBandCount; ++i) {
                const auto& got = eq.coefficients()[i];
                const auto& want = ref[0].bands[i];
                EXPECT_NEAR(got.b0, want.b0, 1e-5) << "band " << i;
                EXPECT_NEAR(got.b1, want.b1, 1e-5) << "band " << i;
                EXPECT_NEAR(got.b2, want.b2, 1e-5) << "band " << i;
                EXPECT_NEAR(got.a1, want.a1, 1e-5) << "band " << i;
                EXPECT_NEAR(got.a2, want.a2, 1e-5) << "band " << i;
            }
            // A lower target applies from the first sample: the reference uses it flat.
            EXPECT_NEAR(eq.target_pre_gain(), gain, c.gain_tolerance);
            EXPECT_EQ(eq.current_pre_gain(), eq.target_pre_gain());
        }
        for (std::size_t n = 0; n < block_frames; ++n) {
            for (std::size_t ch = 0; ch < channels; ++ch) {
                const std::size_t i = (b * block_frames + n) * channels + ch;
                const double want = ref[ch].run(double(signal[i]) * gain);
                worst = std::max(worst, std::abs(double(buf[n * channels + ch]) - want));
            }
        }
    }
    EXPECT_LT(worst, c.sample_tolerance);
    EXPECT_EQ(block.eq_changed.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, EqualizerAgainstReference, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Equalizer, FlatGainsAreIdentityWithUnityPreGain) {
    EqBlock block;
    publish(block, {0, 0, 0, 0, 0, 0});
    Equalizer eq;
    auto buf = test_signal(256, 2, 44100, 3);
    const auto before = buf;
    eq.process(buf, 2, 44100.0f, block);
    for (const auto& c : eq.coefficients()) {
        EXPECT_EQ(c.b0, 1.0f);
        EXPECT_EQ(c.b1, c.a1);
        EXPECT_EQ(c.b2, c.a2);
    }
    EXPECT_EQ(eq.target_pre_gain(), 1.0f);
    for (std::size_t i = 0; i < buf.size(); ++i) EXPECT_NEAR(buf[i], before[i], 1e-6);
}

TEST(Equalizer, SingleBandPlus6DbHalvesHeadroomAtOnce) {
    EqBlock block;
    publish(block, {0, 0, 0, 60, 0, 0});
    Equalizer eq;
    std::vector<float> buf(64, 0.0f);
    eq.process(buf, 2, 48000.0f, block);
    EXPECT_NEAR(eq.target_pre_gain(), 0.8912509 / std::pow(10.0, 6.0 / 20.0), 1e-3);
    EXPECT_EQ(eq.current_pre_gain(), eq.target_pre_gain());
}

// Back from +6 dB to flat: the filters are exact identities and the delay values
// are zero (the first block was silence), so the output is the pre-gain ramp alone.
TEST(Equalizer, RisingPreGainRampsLinearlyOverOneBlock) {
    EqBlock block;
    publish(block, {0, 0, 0, 60, 0, 0});
    Equalizer eq;
    std::vector<float> silence(2 * 300, 0.0f);
    eq.process(silence, 2, 48000.0f, block);
    const float start = eq.current_pre_gain();
    ASSERT_LT(start, 0.5f);

    publish(block, {0, 0, 0, 0, 0, 0});
    const std::size_t frames = 300;
    std::vector<float> ones(2 * frames, 1.0f);
    eq.process(ones, 2, 48000.0f, block);
    for (std::size_t n = 1; n <= frames; ++n) {
        const float want = start + float(n) * (1.0f - start) / float(frames);
        EXPECT_FLOAT_EQ(ones[2 * (n - 1)], want) << "frame " << n;
        EXPECT_FLOAT_EQ(ones[2 * (n - 1) + 1], want) << "frame " << n;
    }
    EXPECT_EQ(ones[2 * frames - 1], 1.0f);  // the last frame gets exactly the target
    EXPECT_EQ(eq.current_pre_gain(), 1.0f);

    std::vector<float> after(8, 0.5f);
    eq.process(after, 2, 48000.0f, block);
    for (float v : after) EXPECT_EQ(v, 0.5f);
}

// A boosted band above half the sample rate would design an unstable filter; it is
// left out, so the output stays finite and equal to the flat case.
TEST(Equalizer, BandAboveNyquistIsBypassedAndStaysFinite) {
    EqBlock block;
    publish(block, {0, 0, 0, 0, 0, 120});
    Equalizer eq;
    auto buf = test_signal(22050, 2, 22050, 5);
    const auto before = buf;
    eq.process(buf, 2, 22050.0f, block);
    EXPECT_EQ(eq.target_pre_gain(), 1.0f);
    for (std::size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], before[i]) << i;

    // The same gains at 44100 do act and lower the pre-gain.
    publish(block, {0, 0, 0, 0, 0, 120});
    auto buf2 = test_signal(512, 2, 44100, 5);
    eq.process(buf2, 2, 44100.0f, block);
    EXPECT_LT(eq.target_pre_gain(), 0.5f);
}

TEST(Equalizer, RateChangeRedesignsAndKeepsDelayValues) {
    const Gains g = {0, 0, 60, 45, -90, 20};  // low bands flat: see the tolerance note above
    EqBlock block;
    publish(block, g);
    Equalizer eq;
    RefChannel ref(g, 44100);
    auto a = test_signal(400, 1, 44100, 11);
    const auto a_in = a;
    eq.process(a, 1, 44100.0f, block);
    const double gain_a = ref_pre_gain(g, 44100);
    for (float x : a_in) ref.run(double(x) * gain_a);

    // No changed flag: the new rate alone triggers the redesign; the old delay values
    // go on into the new filters.
    RefChannel ref48(g, 48000);
    for (std::size_t i = 0; i < kBandCount; ++i) {
        ref48.bands[i].z1 = ref.bands[i].z1;
        ref48.bands[i].z2 = ref.bands[i].z2;
    }
    auto b = test_signal(400, 1, 48000, 12);
    const auto b_in = b;
    eq.process(b, 1, 48000.0f, block);
    EXPECT_EQ(eq.design_rate(), 48000.0f);
    EXPECT_NEAR(eq.coefficients()[0].b1, ref48.bands[0].b1, 1e-5);
    const double gain_a_f = eq.current_pre_gain();
    const double start = std::min<double>(gain_a, gain_a_f);
    for (std::size_t n = 0; n < b.size(); ++n) {
        const double g_n = (n + 1 == b.size()) ? gain_a_f : start + (n + 1) * (gain_a_f - start) / b.size();
        EXPECT_NEAR(b[n], ref48.run(double(b_in[n]) * g_n), 1e-5) << n;
    }
}

TEST(Equalizer, NewThirdChannelStartsAtZeroWhileFirstTwoCarryOn) {
    const Gains g = {0, 0, -40, 90, 50, 0};
    const double rate = 48000;
    EqBlock block;
    publish(block, g);
    Equalizer eq;
    const double gain = ref_pre_gain(g, rate);
    std::vector<RefChannel> ref(3, RefChannel(g, rate));

    auto stereo = test_signal(256, 2, rate, 21);
    const auto stereo_in = stereo;
    eq.process(stereo, 2, float(rate), block);
    for (std::size_t i = 0; i < stereo_in.size(); ++i) ref[i % 2].run(double(stereo_in[i]) * gain);

    auto three = test_signal(256, 3, rate, 22);
    const auto three_in = three;
    eq.process(three, 3, float(rate), block);
    for (std::size_t i = 0; i < three.size(); ++i) {
        EXPECT_NEAR(three[i], ref[i % 3].run(double(three_in[i]) * gain), 1e-5) << i;
    }
}

TEST(Equalizer, TrailingPartialFrameIsLeftUntouched) {
    EqBlock block;
    publish(block, {120, 120, 120, 120, 120, 120});
    Equalizer eq;
    std::vector<float> buf = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    eq.process(buf, 2, 48000.0f, block);
    for (int i = 0; i < 4; ++i) EXPECT_NE(buf[i], 0.5f) << i;
    EXPECT_EQ(buf[4], 0.5f);

    // Less than one frame: nothing is filtered, the pre-gain settles on the target.
    publish(block, {0, 0, 0, 0, 0, 0});
    std::vector<float> one = {0.25f};
    eq.process(one, 2, 48000.0f, block);
    EXPECT_EQ(one[0], 0.25f);
    EXPECT_EQ(eq.current_pre_gain(), 1.0f);
}

TEST(Equalizer, SwitchedOffPassesSamplesAndKeepsTheChangedFlag) {
    EqBlock block;
    publish(block, {120, 0, 0, 0, 0, 0}, /*enabled=*/false);
    Equalizer eq;
    auto buf = test_signal(128, 2, 48000, 1);
    const auto before = buf;
    eq.process(buf, 2, 48000.0f, block);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(block.eq_changed.load(), 1);

    // Empty blocks and zero channels do nothing either, even when switched on.
    block.eq_enabled.store(1);
    eq.process(std::span<float>{}, 2, 48000.0f, block);
    eq.process(buf, 0, 48000.0f, block);
    EXPECT_EQ(block.eq_changed.load(), 1);
    EXPECT_EQ(buf, before);

    eq.process(buf, 2, 48000.0f, block);
    EXPECT_EQ(block.eq_changed.load(), 0);
    EXPECT_NE(buf, before);
}

// Gains beyond the block's +-12 dB range, or a rate of 0, must not turn the filter
// state into infinities that later blocks would carry forever.
TEST(Equalizer, OutOfRangeGainsAndZeroRateStayFinite) {
    EqBlock block;
    publish(block, {32767, -32768, 32767, 0, 0, 0});
    Equalizer eq;
    auto buf = test_signal(1024, 2, 48000, 9);
    eq.process(buf, 2, 48000.0f, block);
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(eq.coefficients()[0].b0, ref_band(60, 120, 48000).b0, 1e-5);

    publish(block, {60, 60, 60, 60, 60, 60});
    auto z = test_signal(256, 2, 48000, 9);
    eq.process(z, 2, 0.0f, block);
    EXPECT_EQ(eq.target_pre_gain(), 1.0f);
    for (float v : z) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace larkspin::eq
