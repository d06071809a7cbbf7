/*
 * Collects samples into one 4096-frame buffer per channel and adds the power spectrum of each
 * block that is loud enough to a running sum, in which a steep drop near the top of the band is
 * then sought. Both push methods write at one shared position, and the frame that fills the
 * buffers triggers process_block. The power sums and the block count grow together, so bandwidth
 * can divide one by the other. It then works on levels in dB, comparing a window below each
 * candidate bin with one above it.
 */
#include "core/analysis/spectrum.hpp"

#include <algorithm>
#include <cmath>

#include "core/analysis/hann.hpp"

namespace larkspin::analysis {
namespace {

constexpr double kSilentBlockDb = -60.0;
constexpr double kPowerFloor = 1e-20;
constexpr double kSearchFromHz = 11000.0;
constexpr double kWindowHz = 800.0;
constexpr double kGuardHz = 150.0;
constexpr double kSmoothHalfHz = 50.0;
constexpr double kTopMarginHz = 100.0;
constexpr double kWallDropDb = 20.0;
constexpr double kQuietBelowDb = 15.0;

// Mean of S over [from, to) from prefix sums; -inf for an empty range.
double range_mean(const std::vector<double>& prefix, std::size_t from, std::size_t to) {
    if (to <= from) return -INFINITY;
    return (prefix[to] - prefix[from]) / static_cast<double>(to - from);
}

std::size_t bins_for(double hz, double bin_width) {
    const long long b = round_half_away(hz / bin_width);
    return b < 0 ? 0 : static_cast<std::size_t>(b);
}

}  // namespace

// At least one channel buffer is made, because push steps by the number of buffers and would never
// advance with none.
SpectrumAnalyzer::SpectrumAnalyzer(double sample_rate, std::size_t channels)
    : sample_rate_(sample_rate),
      fft_(real_fft_or_none(kBlockFrames)),
      window_(periodic_hann(kBlockFrames)),
      channel_buffers_(std::max<std::size_t>(channels, 1), std::vector<float>(kBlockFrames, 0.0f)),
      power_sum_(kBins, 0.0),
      frame_power_(kBins, 0.0) {}

void SpectrumAnalyzer::push_frame(std::span<const float> frame) {
    const std::size_t n = std::min(frame.size(), channel_buffers_.size());
    for (std::size_t c = 0; c < n; ++c) channel_buffers_[c][pos_] = frame[c];
    if (++pos_ == kBlockFrames) {
        process_block();
        pos_ = 0;
    }
}

void SpectrumAnalyzer::push(std::span<const float> interleaved) {
    const std::size_t channels = channel_buffers_.size();
    for (std::size_t at = 0; at + channels <= interleaved.size(); at += channels) {
        push_frame(interleaved.subspan(at, channels));
    }
}

void SpectrumAnalyzer::process_block() {
    double squares = 0.0;
    for (const auto& buffer : channel_buffers_) {
        for (float s : buffer) squares += static_cast<double>(s) * static_cast<double>(s);
    }
    // The mean runs over all channels, so a silent channel lowers the level of a stereo block by 3
    // dB. The limit of -60 dB is a mean square of 1e-6, and the floor turns digital silence into
    // -200 dB instead of the logarithm of zero.
    const double mean_square = squares / static_cast<double>(channel_buffers_.size() * kBlockFrames);
    const double level = 10.0 * std::log10(std::max(mean_square, kPowerFloor));
    if (level < kSilentBlockDb || !fft_) return;
    std::fill(frame_power_.begin(), frame_power_.end(), 0.0);
    for (const auto& buffer : channel_buffers_) {
        auto signal = fft_->real_signal();
        for (std::size_t i = 0; i < kBlockFrames; ++i) signal[i] = buffer[i] * window_[i];
        fft_->forward();
        const auto spectrum = fft_->spectrum();
        for (std::size_t b = 0; b < kBins; ++b) {
            const float re = spectrum[b].real();
            const float im = spectrum[b].imag();
            frame_power_[b] += static_cast<double>(re * re + im * im);
        }
    }
    for (std::size_t b = 0; b < kBins; ++b) power_sum_[b] += frame_power_[b];
    ++counted_;
}

BandwidthVerdict SpectrumAnalyzer::bandwidth() const {
    BandwidthVerdict out;
    out.nyquist_hz = sample_rate_ / 2.0;
    // With no block counted the verdict stays NotMeasured, and the division by counted_ below is
    // never reached.
    if (counted_ == 0) return out;
    constexpr std::size_t n = kBins;
    const double d = sample_rate_ / static_cast<double>(kBlockFrames);

    std::vector<double> level(n);
    for (std::size_t b = 0; b < n; ++b) {
        level[b] = 10.0 * std::log10(std::max(power_sum_[b] / static_cast<double>(counted_), kPowerFloor));
    }
    // prefix[i] is the sum of the levels of bins 0 to i - 1, so each window's mean costs one
    // subtraction, whatever its width.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t b = 0; b < n; ++b) prefix[b + 1] = prefix[b] + level[b];

    // At 44100 Hz a bin is about 10.77 Hz wide, which gives h = 5, width = 74, guard = 14, top =
    // 2039, start = 1022 and end = 1988. Stopping guard + width / 2 bins short of top leaves the
    // last candidate at least half an upper window.
    const std::size_t h = std::max<std::size_t>(bins_for(kSmoothHalfHz, d), 1);
    const std::size_t width = std::min(bins_for(kWindowHz, d), n - 1);
    const std::size_t guard = std::max<std::size_t>(std::min(bins_for(kGuardHz, d), n - 1), 1);
    const long long top_raw = round_half_away((sample_rate_ / 2.0 - kTopMarginHz) / d);
    const std::size_t top = std::min<std::size_t>(top_raw < 0 ? 0 : static_cast<std::size_t>(top_raw), n - 1);
    const std::size_t start = std::min(bins_for(kSearchFromHz, d), n - 1);
    const long long end_raw = static_cast<long long>(top) - static_cast<long long>(guard + width / 2);
    const std::size_t end = end_raw < 0 ? 0 : static_cast<std::size_t>(end_raw);

    out.verdict = WallVerdict::NoWall;
    // Low rates leave nothing to search: at 22050 Hz start is 2043 and end is 1927, so the result
    // is NoWall with a drop of 0.
    if (start >= end) {
        out.cutoff_hz = d;
        return out;
    }
    const auto below = [&](std::size_t k) {
        const std::size_t from = k >= guard + width ? k - guard - width : 0;
        const std::size_t to = k >= guard ? std::min(k - guard, n) : 0;
        return range_mean(prefix, from, to);
    };
    const auto above = [&](std::size_t k) {
        return range_mean(prefix, std::min(k + guard, n), std::min({k + guard + width, top, n}));
    };
    std::size_t best = start;
    double best_drop = below(start) - above(start);
    for (std::size_t k = start + 1; k < end; ++k) {
        const double drop = below(k) - above(k);
        // The strict comparison keeps the lowest bin among equal drops.
        if (drop > best_drop) {
            best = k;
            best_drop = drop;
        }
    }
    // A deep notch also gives a large drop, so the band above must stay down as well. With -20 dB
    // below the candidate, each smoothed level from the end of the upper window to top must be at
    // most -35 dB.
    const double threshold = below(best) - kQuietBelowDb;
    bool quiet = true;
    for (std::size_t j = std::min(best + guard + width, top); j <= top && quiet; ++j) {
        const std::size_t from = j - std::min(h, j);
        const std::size_t to = std::min(j + h + 1, n);
        quiet = range_mean(prefix, from, to) <= threshold;
    }
    out.verdict = quiet && best_drop >= kWallDropDb ? WallVerdict::Wall : WallVerdict::NoWall;
    out.cutoff_hz = static_cast<double>(best) * d;
    out.drop_db = best_drop;
    return out;
}

}  // namespace larkspin::analysis
