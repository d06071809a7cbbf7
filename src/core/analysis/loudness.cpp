/*
 * Measures loudness in two stages. push filters each channel and sums squares until a sub-block is
 * full; close_sub_block then joins the last four sub-blocks into one overlapping block value.
 * finish applies both gates to the stored block values and leaves them unchanged. Filter state and
 * partial sums carry over between pushes, so the caller's block sizes do not matter as long as
 * they hold whole frames.
 */
#include "core/analysis/loudness.hpp"

#include <algorithm>
#include <cmath>

namespace larkspin::analysis {
namespace {

// The mean square of a block at -70 LUFS: 10^((-70 + 0.691) / 10).
constexpr double kAbsoluteGate = 1.1724653045822981e-7;
constexpr double kLufsOffset = 0.691;
constexpr double kRelativeGateLu = 10.0;
constexpr std::size_t kSubBlocksPerBlock = 4;

// Transposed direct form II, one sample.
double run_biquad(Biquad& f, double x) {
    const double y = f.b0 * x + f.z1;
    f.z1 = f.b1 * x - f.a1 * y + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

double lufs_of_mean(double mean) {
    // The logarithm needs a positive argument; silence maps to minus infinity.
    if (!(mean > 0.0)) return -INFINITY;
    return 10.0 * std::log10(mean) - kLufsOffset;
}

double mean_above(const std::vector<double>& values, double gate, std::size_t& kept) {
    double sum = 0.0;
    kept = 0;
    for (double z : values) {
        if (z > gate) {
            sum += z;
            ++kept;
        }
    }
    return kept == 0 ? 0.0 : sum / static_cast<double>(kept);
}

}  // namespace

LoudnessMeter::LoudnessMeter(double sample_rate, std::vector<double> weights)
    : weights_(weights.empty() ? std::vector<double>{1.0} : std::move(weights)),
      filters_(k_weighting_filters(std::max(sample_rate, 1.0), weights_.size())),
      sub_len_(std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.4 * std::max(sample_rate, 1.0))) / 4, 1)),
      sums_(weights_.size(), 0.0) {}

void LoudnessMeter::push(std::span<const float> interleaved) {
    const std::size_t channels = weights_.size();
    const std::size_t frames = interleaved.size() / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = interleaved.data() + f * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            KWeightingFilter& k = filters_[c];
            const double y = run_biquad(k.high_pass, run_biquad(k.shelf, static_cast<double>(frame[c])));
            sums_[c] += y * y;
        }
        if (++filled_ == sub_len_) close_sub_block();
    }
}

void LoudnessMeter::close_sub_block() {
    std::vector<double> means(sums_.size());
    for (std::size_t c = 0; c < sums_.size(); ++c) means[c] = sums_[c] / static_cast<double>(filled_);
    // Dropping just the oldest sub-block lets consecutive blocks share three of their four parts.
    if (ring_.size() == kSubBlocksPerBlock) ring_.erase(ring_.begin());
    ring_.push_back(std::move(means));
    std::fill(sums_.begin(), sums_.end(), 0.0);
    filled_ = 0;
    if (ring_.size() < kSubBlocksPerBlock) return;
    double z = 0.0;
    for (std::size_t c = 0; c < weights_.size(); ++c) {
        z += weights_[c] * (ring_[0][c] + ring_[1][c] + ring_[2][c] + ring_[3][c]) * 0.25;
    }
    blocks_.push_back(z);
}

std::optional<double> LoudnessMeter::finish() const {
    std::size_t kept = 0;
    const double absolute_mean = mean_above(blocks_, kAbsoluteGate, kept);
    if (kept == 0) return std::nullopt;
    // The offset cancels out, so this gate is a tenth of the mean: 0.01 gives 0.001.
    const double relative_gate = std::pow(10.0, (lufs_of_mean(absolute_mean) - kRelativeGateLu + kLufsOffset) / 10.0);
    double sum = 0.0;
    std::size_t relative_kept = 0;
    for (double z : blocks_) {
        if (z > kAbsoluteGate && z > relative_gate) {
            sum += z;
            ++relative_kept;
        }
    }
    if (relative_kept == 0) return std::nullopt;
    return lufs_of_mean(sum / static_cast<double>(relative_kept));
}

}  // namespace larkspin::analysis
