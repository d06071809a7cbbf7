/*
 * Gathers frames into one buffer per channel and, each time 4096 have arrived, replaces the stored
 * power spectrum and silence flag with those of the new block. create plans the FFT first, so an
 * existing object can always transform. A caller reads both results after push_frame returns true
 * and before the next block completes.
 */
#include "core/analysis/spectrum_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/analysis/spectrogram_columns.hpp"

namespace larkspin::analysis {

namespace {

constexpr double kSilentBelowDb = -60.0;
constexpr double kLevelFloor = 1e-20;

// Dividing by the block length, not the length minus one, makes the window periodic: it starts at
// 0 and reaches 1 at index 2048.
std::vector<float> periodic_hann() {
    std::vector<float> window(kSpectrumBlockFrames);
    for (std::size_t i = 0; i < window.size(); ++i) {
        window[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSpectrumBlockFrames));
    }
    return window;
}

}  // namespace

tl::expected<SpectrumBlocks, std::string> SpectrumBlocks::create(std::size_t channels) {
    auto fft = dsp::Fft::create(kSpectrumBlockFrames, dsp::Fft::Domain::Real);
    if (!fft) return tl::unexpected(std::move(fft.error()));
    return SpectrumBlocks(std::move(*fft), std::max<std::size_t>(channels, 1));
}

SpectrumBlocks::SpectrumBlocks(dsp::Fft fft, std::size_t channels)
    : fft_(std::move(fft)),
      window_(periodic_hann()),
      channels_(channels, std::vector<float>(kSpectrumBlockFrames, 0.0f)),
      frame_power_(kSpectrumBins, 0.0) {}

bool SpectrumBlocks::push_frame(std::span<const float> frame) {
    const std::size_t n = std::min(frame.size(), channels_.size());
    for (std::size_t c = 0; c < n; ++c) channels_[c][pos_] = frame[c];
    if (++pos_ < kSpectrumBlockFrames) return false;
    pos_ = 0;
    process_block();
    return true;
}

void SpectrumBlocks::process_block() {
    double squares = 0.0;
    for (const auto& channel : channels_) {
        for (float s : channel) squares += static_cast<double>(s) * static_cast<double>(s);
    }
    const double mean_square = squares / static_cast<double>(channels_.size() * kSpectrumBlockFrames);
    // Silence only sets a flag; the spectrum below is computed regardless, leaving the choice to
    // the caller. A level of exactly -60 dB does not count as silent.
    silent_ = 10.0 * std::log10(std::max(mean_square, kLevelFloor)) < kSilentBelowDb;

    // Cleared once per block, since the channels add their powers into the same bins.
    std::fill(frame_power_.begin(), frame_power_.end(), 0.0);
    auto signal = fft_.real_signal();
    for (const auto& channel : channels_) {
        for (std::size_t i = 0; i < kSpectrumBlockFrames; ++i) signal[i] = channel[i] * window_[i];
        fft_.forward();
        const auto bins = fft_.spectrum();
        for (std::size_t b = 0; b < kSpectrumBins; ++b) {
            const float re = bins[b].real();
            const float im = bins[b].imag();
            frame_power_[b] += static_cast<double>(re * re + im * im);
        }
    }
}

}  // namespace larkspin::analysis
