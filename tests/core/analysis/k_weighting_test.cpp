/*
 * Checks the shelf and high-pass biquads that are built for each channel at a given sample rate.
 * At 48 kHz the coefficients are compared with reference values. Coefficients change with the
 * rate, so at other rates the frequency response computed from them is compared instead. No audio
 * is run through the filters.
 */
#include "core/analysis/k_weighting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace larkspin {
namespace {

using analysis::Biquad;

TEST(KWeightingFilters, CoefficientsAt48kHzMatchTheStandard) {
    const auto filters = analysis::k_weighting_filters(48000.0, 1);
    ASSERT_EQ(filters.size(), 1u);
    const Biquad& shelf = filters[0].shelf;
    const Biquad& hp = filters[0].high_pass;
    constexpr double kTol = 5e-6;
    EXPECT_NEAR(shelf.b0, 1.53512485958697, kTol);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, kTol);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, kTol);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, kTol);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, kTol);
    // The numerator 1, -2, 1 sums to zero, so a constant input is removed completely. It is
    // compared exactly because it is not scaled.
    EXPECT_EQ(hp.b0, 1.0);
    EXPECT_EQ(hp.b1, -2.0);
    EXPECT_EQ(hp.b2, 1.0);
    EXPECT_NEAR(hp.a1, -1.99004745483398, kTol);
    EXPECT_NEAR(hp.a2, 0.99007225036621, kTol);
    // The delay values must start at zero, or the first output samples would carry a signal that
    // was never fed in.
    EXPECT_EQ(shelf.z1, 0.0);
    EXPECT_EQ(shelf.z2, 0.0);
    EXPECT_EQ(hp.z1, 0.0);
    EXPECT_EQ(hp.z2, 0.0);
}

// Evaluates the transfer function at the point on the unit circle that belongs to hz, with the
// leading denominator coefficient taken as 1. hz should stay below fs / 2, beyond which the
// response mirrors.
double gain_db(const Biquad& f, double hz, double fs) {
    const std::complex<double> z = std::polar(1.0, 2.0 * std::numbers::pi * hz / fs);
    const auto zi = 1.0 / z;
    const auto h = (f.b0 + f.b1 * zi + f.b2 * zi * zi) / (1.0 + f.a1 * zi + f.a2 * zi * zi);
    return 20.0 * std::log10(std::abs(h));
}

// At every rate the pair is the same curve: about +4 dB above 2 kHz from the
// shelf, and a high pass that is flat at 1 kHz and cuts low frequencies.
TEST(KWeightingFilters, SameResponseAtOtherRatesForEveryChannel) {
    for (const double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
        const auto filters = analysis::k_weighting_filters(fs, 6);
        ASSERT_EQ(filters.size(), 6u);
        for (const auto& f : filters) {
            EXPECT_EQ(f.shelf.b0, filters[0].shelf.b0);
            EXPECT_EQ(f.high_pass.a2, filters[0].high_pass.a2);
        }
        const auto& pair = filters[0];
        // 10 kHz lies below half of even the lowest rate, 22050 Hz.
        EXPECT_NEAR(gain_db(pair.shelf, 10000.0, fs), 4.0, 0.1) << fs;
        EXPECT_NEAR(gain_db(pair.shelf, 20.0, fs), 0.0, 0.05) << fs;
        EXPECT_NEAR(gain_db(pair.high_pass, 1000.0, fs), 0.0, 0.1) << fs;
        EXPECT_LT(gain_db(pair.high_pass, 20.0, fs), -4.0) << fs;
    }
    EXPECT_TRUE(analysis::k_weighting_filters(48000.0, 0).empty());
}

}  // namespace
}  // namespace larkspin
