#pragma once
// The K-weighting pre-filter of loudness measurement: a high shelf followed by a
// high pass, as biquads whose coefficients follow from the sample rate.
#include <cstddef>
#include <vector>

namespace larkspin::analysis {

// One biquad in direct form: b0, b1, b2, a1, a2 (a0 normalised to 1) and its two
// state values, zero before the first sample.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
};

// The filter pair of one channel: the shelf first, then the high pass.
struct KWeightingFilter {
    Biquad shelf;
    Biquad high_pass;
};

// One filter pair per channel, all with the same coefficients for sample rate
// `fs` (Hz, positive) and zeroed state.
std::vector<KWeightingFilter> k_weighting_filters(double fs, std::size_t channels);

}  // namespace larkspin::analysis
