/*
 * Chooses the transform length for a block and builds the window, scaled so that its squares,
 * added at hop distance, make 1.
 */
#include "core/stretch_engine/window.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace larkspin::stretch_engine {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series; the
// series stops once a term falls to 1e-4, which is precise enough for a window.
double bessel_i0(double y) {
    double term = 1.0, sum = 0.0;
    for (double k = 0.0; term > 1e-4;) {
        k += 1.0;
        sum += term;
        term = term * y * y / (4.0 * k * k);
    }
    return sum;
}

}  // namespace

std::size_t transform_size(std::size_t block) noexcept {
    // A quarter of the block, rounded up. For 3,528 this is 882, p grows to 128, and m = 7 is
    // raised to 8, giving 4 * 8 * 128 = 4,096.
    const std::size_t s = ((block + 1) / 2 + 1) / 2;
    std::size_t p = 1;
    while (p < s && p < 16) p *= 2;
    while (8 * p < s) p *= 2;
    std::size_t m = (s + p - 1) / p;
    if (m == 7) m = 8;
    return 4 * m * p;
}

std::vector<float> kaiser_window(std::size_t block, std::size_t interval) {
    const double r = static_cast<double>(block) / static_cast<double>(interval);
    double widened = r + 8.0 / ((r + 3.0) * (r + 3.0)) + 0.25 * std::max(0.0, 3.0 - r);
    // Keeps the square root below real. With interval equal to block the width is 1 + 0.5 + 0.5 =
    // 2, so beta is 0 and the window is flat.
    widened = std::max(widened, 2.0);
    const double beta = std::numbers::pi * std::sqrt(widened * widened / 4.0 - 1.0);
    const double scale = bessel_i0(beta);

    std::vector<double> w(block);
    for (std::size_t n = 0; n < block; ++n) {
        // Uses sample centres, so x stays strictly inside -1 and 1: block 4 gives -0.75, -0.25,
        // 0.25 and 0.75.
        const double x = static_cast<double>(2 * n + 1) / static_cast<double>(block) - 1.0;
        w[n] = bessel_i0(beta * std::sqrt(1.0 - x * x)) / scale;
    }
    std::vector<float> result(block);
    for (std::size_t j = 0; j < interval && j < block; ++j) {
        double energy = 0.0;
        for (std::size_t n = j; n < block; n += interval) energy += w[n] * w[n];
        const double norm = std::sqrt(energy);
        for (std::size_t n = j; n < block; n += interval) result[n] = static_cast<float>(w[n] / norm);
    }
    return result;
}

}  // namespace larkspin::stretch_engine
