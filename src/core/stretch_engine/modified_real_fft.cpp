/*
 * Runs a real transform of N samples through a complex one of half the length by packing
 * neighbouring samples into one complex value. Forward twists the packed values, transforms them
 * and separates the mixed bands in pairs; inverse undoes these steps in the opposite order. Both
 * use the tables built by create and work inside the buffers of fft_, so calls on one object must
 * not overlap.
 */
#include "core/stretch_engine/modified_real_fft.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace larkspin::stretch_engine {

tl::expected<ModifiedRealFft, std::string> ModifiedRealFft::create(std::size_t n) {
    // The N / 2 bands are handled in pairs k and N / 2 - 1 - k, so N / 2 must be even. A size of 6
    // has bands 0 to 2, where band 1 would be its own partner.
    if (n == 0 || n % 4 != 0) return tl::make_unexpected("stft: transform size " + std::to_string(n) + " is not a multiple of 4");
    auto fft = dsp::Fft::create(n / 2, dsp::Fft::Domain::Complex);
    if (!fft) return tl::make_unexpected(fft.error());
    ModifiedRealFft result(n, std::move(*fft));
    const double two_pi = 2.0 * std::numbers::pi;
    const double size = static_cast<double>(n);
    result.twiddle_.resize(n / 2);
    for (std::size_t j = 0; j < n / 2; ++j) {
        const double a = -two_pi * static_cast<double>(j) / size;
        result.twiddle_[j] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    result.pair_.resize(n / 4);
    for (std::size_t k = 0; k < n / 4; ++k) {
        // The extra quarter turn multiplies by -i, which cancels the i that forward gives the odd
        // samples when it packs them.
        const double a = -(two_pi * (static_cast<double>(k) + 0.5) / size + std::numbers::pi / 2.0);
        result.pair_[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    return result;
}

ModifiedRealFft::ModifiedRealFft(std::size_t n, dsp::Fft fft) noexcept : n_(n), fft_(std::move(fft)) {}

void ModifiedRealFft::forward(std::span<const float> time, std::span<Complex> bands) noexcept {
    const std::size_t half = n_ / 2;
    auto z = fft_.complex_signal();
    for (std::size_t j = 0; j < half; ++j) {
        // Even samples become the real part and odd ones the imaginary part; the twiddle moves the
        // bins of the half-length transform up by half a bin.
        const Complex v = Complex{time[2 * j], time[2 * j + 1]} * twiddle_[j];
        z[j] = {v.re, v.im};
    }
    fft_.forward();
    const auto spectrum = fft_.spectrum();
    // Bands k and N/2-1-k share one pair of complex outputs: split them into the
    // transforms of the even and the odd samples and recombine.
    for (std::size_t k = 0; k < n_ / 4; ++k) {
        const std::size_t k2 = half - 1 - k;
        const Complex p{spectrum[k].real(), spectrum[k].imag()};
        const Complex q{spectrum[k2].real(), spectrum[k2].imag()};
        const Complex t = pair_[k];
        const float l = (p.re + q.re) * 0.5f;
        const float d = (p.re - q.re) * 0.5f;
        const float m = (p.im + q.im) * 0.5f;
        const float c = (p.im - q.im) * 0.5f;
        const float o = t.re * d - t.im * m;
        const float e = t.re * m + t.im * d;
        bands[k] = {l + o, e + c};
        bands[k2] = {l - o, e - c};
    }
}

void ModifiedRealFft::inverse(std::span<const Complex> bands, std::span<float> time) noexcept {
    const std::size_t half = n_ / 2;
    auto z = fft_.spectrum();
    for (std::size_t k = 0; k < n_ / 4; ++k) {
        const std::size_t k2 = half - 1 - k;
        const Complex p = bands[k];
        const Complex q = bands[k2];
        const Complex t = pair_[k];
        // The halving done in forward is left out here, which gives a factor 2; the unscaled
        // transform of N / 2 points supplies the rest of the factor N.
        const float u = p.re - q.re;
        const float v = p.im + q.im;
        const float c = t.re * u + t.im * v;
        const float e = t.re * v - t.im * u;
        z[k] = {p.re + q.re + c, p.im - q.im + e};
        z[k2] = {p.re + q.re - c, e - (p.im - q.im)};
    }
    fft_.inverse();
    const auto signal = fft_.complex_signal();
    for (std::size_t j = 0; j < half; ++j) {
        const Complex v = Complex{signal[j].real(), signal[j].imag()} * conj(twiddle_[j]);
        time[2 * j] = v.re;
        time[2 * j + 1] = v.im;
    }
}

}  // namespace larkspin::stretch_engine
