/*
 * Supplies a window, an optional transform and a rounding helper that hold no state.
 */
#include "core/analysis/hann.hpp"

#include <cmath>
#include <numbers>

namespace larkspin::analysis {

std::vector<float> periodic_hann(std::size_t n) {
    std::vector<float> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by n, not n - 1, gives 0, 0.5, 1, 0.5 for n = 4.
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                       static_cast<double>(n)));
    }
    return w;
}

std::optional<dsp::Fft> real_fft_or_none(std::size_t n) {
    auto fft = dsp::Fft::create(n, dsp::Fft::Domain::Real);
    if (!fft) return std::nullopt;
    return std::move(*fft);
}

long long round_half_away(double x) {
    // Casting NaN to an integer is undefined, so it becomes 0 first.
    if (std::isnan(x)) return 0;
    return static_cast<long long>(std::round(x));
}

}  // namespace larkspin::analysis
