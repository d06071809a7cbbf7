#pragma once
// Integrated loudness of a whole file in LUFS, as ITU-R BS.1770-4 measures it:
// K-weighting per channel, mean squares over 400 ms blocks that overlap by 75 %,
// per-channel weights, an absolute gate at -70 LUFS and a relative gate 10 LU
// below the gated mean.
//
// Streaming: construct with the rate and one weight per channel (1.0 for front
// channels, 1.41 for surrounds, 0.0 for LFE), push interleaved samples in blocks
// of any length holding whole frames (a trailing partial frame of a block is
// ignored), then `finish()` once. Deterministic to the bit.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis/k_weighting.hpp"

namespace larkspin::analysis {

class LoudnessMeter {
public:
    // `sample_rate` at least 1 Hz. An empty weight list means one channel of
    // weight 1.0; otherwise the channel count is the number of weights.
    LoudnessMeter(double sample_rate, std::vector<double> weights);

    std::size_t channels() const noexcept { return weights_.size(); }

    void push(std::span<const float> interleaved);

    // Integrated loudness in LUFS; none when no 400 ms block passed the gates
    // (too short, or silent at or below -70 LUFS).
    std::optional<double> finish() const;

private:
    void close_sub_block();

    std::vector<double> weights_;
    std::vector<KWeightingFilter> filters_;
    std::size_t sub_len_;
    std::vector<double> sums_;
    std::size_t filled_ = 0;
    std::vector<std::vector<double>> ring_;  // mean squares of the last (up to 4) sub-blocks
    std::vector<double> blocks_;
};

}  // namespace larkspin::analysis
