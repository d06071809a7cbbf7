/*
 * Computes two sets of biquad coefficients from the sample rate and hands out a copy of the pair
 * for each channel. Nothing is filtered here; the caller runs the samples through and updates the
 * state.
 */
#include "core/analysis/k_weighting.hpp"

#include <cmath>
#include <numbers>

namespace larkspin::analysis {
namespace {

// The reference constants of the BS.1770 pre-filter, so that the coefficients
// match the standard's at 48 kHz and follow it at every other rate.
constexpr double kShelfF0 = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfVh = 1.5848647011308556;
constexpr double kShelfVb = 1.2587209302325617;
constexpr double kHighPassF0 = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

Biquad high_shelf(double fs) {
    const double k = std::tan(std::numbers::pi * kShelfF0 / fs);
    const double a0 = 1.0 + k / kShelfQ + k * k;
    Biquad f;
    // At 0 Hz the gain is 1, since both coefficient sums reduce to 4k²/a0; at half the sample rate
    // it is kShelfVh, about +4 dB.
    f.b0 = (kShelfVh + kShelfVb * k / kShelfQ + k * k) / a0;
    f.b1 = 2.0 * (k * k - kShelfVh) / a0;
    f.b2 = (kShelfVh - kShelfVb * k / kShelfQ + k * k) / a0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    return f;
}

Biquad high_pass(double fs) {
    const double k = std::tan(std::numbers::pi * kHighPassF0 / fs);
    const double a0 = 1.0 + k / kHighPassQ + k * k;
    Biquad f;
    // These sum to zero, so a constant offset is removed entirely.
    f.b0 = 1.0;
    f.b1 = -2.0;
    f.b2 = 1.0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    return f;
}

}  // namespace

std::vector<KWeightingFilter> k_weighting_filters(double fs, std::size_t channels) {
    return std::vector<KWeightingFilter>(channels, KWeightingFilter{high_shelf(fs), high_pass(fs)});
}

}  // namespace larkspin::analysis
