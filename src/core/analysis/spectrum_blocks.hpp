#pragma once
// Cuts an interleaved signal into blocks of 4096 frames per channel and gives
// each block's power spectrum: every channel through a periodic Hann window and
// an unnormalised real FFT, the bins' powers summed over the channels, together
// with the block's mean level so quiet blocks can be told apart.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/dsp/fft.hpp"

namespace larkspin::analysis {

class SpectrumBlocks {
public:
    // `channels` raised to 1. Fails only when the FFT cannot be planned.
    static tl::expected<SpectrumBlocks, std::string> create(std::size_t channels);

    // Takes one frame (one sample per channel; missing samples leave their
    // channel's slot as it was). True when the frame completed a block, whose
    // spectrum `frame_power` then holds until the next block completes.
    bool push_frame(std::span<const float> frame);

    // kSpectrumBins values.
    std::span<const double> frame_power() const { return frame_power_; }
    // The completed block's mean level was below -60 dB.
    bool silent() const { return silent_; }

private:
    explicit SpectrumBlocks(dsp::Fft fft, std::size_t channels);
    void process_block();

    dsp::Fft fft_;
    std::vector<float> window_;
    std::vector<std::vector<float>> channels_;
    std::vector<double> frame_power_;
    std::size_t pos_ = 0;
    bool silent_ = true;
};

}  // namespace larkspin::analysis
