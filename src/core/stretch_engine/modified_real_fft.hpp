#pragma once
// Real transform whose bands sit half a bin above the usual DFT frequencies:
//   forward  X[k] = sum_m t[m] exp(-2 pi i (k + 1/2) m / N),   k < N / 2
//   inverse  t[m] = 2 Re sum_k Y[k] exp(+2 pi i (k + 1/2) m / N)
// Neither direction scales, so inverse(forward(t)) = N t. Both are anti-periodic
// in m with period N, which lets the analysis wrap a block's negative-time half
// to the end of the buffer with a sign flip.
//
// Computed through one complex transform of N / 2 points (dsp::Fft, FFTW's
// estimating planner: the same size always runs the same plan, so results repeat
// bit for bit). Owned by one Stft; nothing allocates after create.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/dsp/fft.hpp"
#include "core/stretch_engine/complex.hpp"

namespace larkspin::stretch_engine {

class ModifiedRealFft {
public:
    // n must be a positive multiple of 4.
    static tl::expected<ModifiedRealFft, std::string> create(std::size_t n);

    std::size_t size() const noexcept { return n_; }

    // time: size() samples; bands: size() / 2 values.
    void forward(std::span<const float> time, std::span<Complex> bands) noexcept;
    // bands: size() / 2 values; time: size() samples.
    void inverse(std::span<const Complex> bands, std::span<float> time) noexcept;

private:
    ModifiedRealFft(std::size_t n, dsp::Fft fft) noexcept;

    std::size_t n_ = 0;
    dsp::Fft fft_;                 // complex, n / 2 points
    std::vector<Complex> twiddle_;  // exp(-2 pi i j / N), j < N / 2
    std::vector<Complex> pair_;     // exp(-i (2 pi (k + 1/2) / N + pi / 2)), k < N / 4
};

}  // namespace larkspin::stretch_engine
