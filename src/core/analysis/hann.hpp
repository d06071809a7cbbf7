#pragma once
// What every analyser of this module sets up its transforms with: the periodic
// Hann window w[i] = 0.5 - 0.5 cos(2 pi i / n), a real FFT that may be missing,
// and the rounding their bin and frame counts use.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/dsp/fft.hpp"

namespace larkspin::analysis {

std::vector<float> periodic_hann(std::size_t n);

// A real forward transform of `n` points, or none when it cannot be planned (the
// analysers then skip every frame rather than fail).
std::optional<dsp::Fft> real_fft_or_none(std::size_t n);

// round() as the measures define it: half away from zero, as a signed count.
long long round_half_away(double x);

}  // namespace larkspin::analysis
