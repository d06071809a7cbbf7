/*
 * Turns a stream of samples into a pitch-class profile and a key. The constructor works out once
 * which spectrum bins count as pitches; push then cuts overlapping frames, and process_frame adds
 * the tonal peaks of each frame to a running 12-value accumulator. finish normalises that
 * accumulator and compares it with the templates in all 24 rotations. Frames without a clear tone
 * leave both the accumulator and the frame count untouched, so the minimum length is measured in
 * tonal frames.
 */
#include "core/analysis/key.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/analysis/hann.hpp"

namespace larkspin::analysis {
namespace {

constexpr std::size_t kKeyFrame = 4096;
constexpr std::size_t kKeyHop = 2048;
// Four hops of 2048 reach this, so used samples are erased on every fourth advance.
constexpr std::size_t kKeyTrimAfter = 8192;
constexpr std::size_t kKeyTopBin = kKeyFrame / 2;
constexpr double kLowHz = 40.0;
constexpr double kHighHz = 1000.0;
constexpr double kRadiusShare = 0.12;
constexpr std::size_t kMinRadius = 2;
constexpr std::size_t kEdgeMargin = 2;
constexpr float kToneless = 1e-4f;
constexpr std::uint64_t kMinFrames = 30;
constexpr double kConfidenceScale = 4.0;


// The neighbourhood widens with frequency: bin 100 gets 12 bins on each side, while bin 10 would
// get 1 and is raised to 2.
std::size_t radius_of(std::size_t bin) {
    return std::max(static_cast<std::size_t>(std::floor(kRadiusShare * static_cast<double>(bin))), kMinRadius);
}

std::array<double, 12> rotated(const std::array<double, 12>& tmpl, std::size_t tonic) {
    std::array<double, 12> out{};
    // Moves the template's tonic to its pitch class: for tonic 9 (A), entry 3, the minor third,
    // lands on (9 + 3) % 12 = 0, which is C.
    for (std::size_t i = 0; i < 12; ++i) out[(tonic + i) % 12] = tmpl[i];
    return out;
}

}  // namespace

double profile_correlation(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0.0;
    double ma = 0.0, mb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double cross = 0.0, sa = 0.0, sb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        cross += (a[i] - ma) * (b[i] - mb);
        sa += (a[i] - ma) * (a[i] - ma);
        sb += (b[i] - mb) * (b[i] - mb);
    }
    // A constant list has no variance and would divide by zero; the negated tests also catch NaN.
    if (!(sa > 0.0) || !(sb > 0.0)) return 0.0;
    return cross / std::sqrt(sa * sb);
}

KeyEstimate key_from_profile(const ChromaProfile& profile) {
    struct Candidate {
        std::uint8_t tonic;
        KeyMode mode;
        double correlation;
    };
    std::vector<Candidate> candidates;
    for (std::uint8_t t = 0; t < 12; ++t) {
        candidates.push_back({t, KeyMode::Major, profile_correlation(profile, rotated(kKeyTemplates[static_cast<std::size_t>(KeyMode::Major)], t))});
        candidates.push_back({t, KeyMode::Minor, profile_correlation(profile, rotated(kKeyTemplates[static_cast<std::size_t>(KeyMode::Minor)], t))});
    }
    // The sort must be stable: equal correlations then keep the order in which they were pushed,
    // which is what settles ties.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.correlation > y.correlation; });
    const Candidate& best = candidates[0];
    if (!(best.correlation > 0.0)) return {};
    // A negative runner-up counts as 0, so the relative lead cannot exceed 1. With 0.8 against 0.7
    // the lead is 0.125, and the scale of 4 makes the confidence 0.5; a lead of a quarter or more
    // gives 1.
    const double second = std::max(candidates[1].correlation, 0.0);
    return {std::clamp((best.correlation - second) / best.correlation * kConfidenceScale, 0.0, 1.0), best.tonic,
            best.mode};
}

KeyAnalyzer::KeyAnalyzer(double rate)
    : fft_(real_fft_or_none(kKeyFrame)), window_(periodic_hann(kKeyFrame)), input_(kKeyFrame, kKeyHop, kKeyTrimAfter) {
    const double bin_hz = rate / static_cast<double>(kKeyFrame);
    for (std::size_t b = 2; b <= kKeyTopBin - 2; ++b) {
        const double f = static_cast<double>(b) * bin_hz;
        if (f < kLowHz || f > kHighHz) continue;
        const double midi = 12.0 * std::log2(f / 440.0) + 69.0;
        const double nearest = std::round(midi);
        const auto pitch_class = static_cast<std::uint8_t>(((static_cast<long long>(nearest) % 12) + 12) % 12);
        // The weight is 1 for a bin exactly on a semitone and falls to 0 halfway between two,
        // where the pitch class is ambiguous.
        const double c = std::cos(std::numbers::pi * (midi - nearest));
        pitch_bins_.push_back({b, pitch_class, static_cast<float>(c * c), radius_of(b)});
    }
    if (!pitch_bins_.empty()) {
        const PitchBin& first = pitch_bins_.front();
        const PitchBin& last = pitch_bins_.back();
        // process_frame also whitens one bin beyond each end, and the radius there may be one
        // larger, hence the margin of 2. At 22050 Hz the pitch bins run from 8 to 185 with radii 2
        // and 22, so lo_ is 4 and hi_ is 209.
        lo_ = first.bin >= first.radius + kEdgeMargin ? first.bin - first.radius - kEdgeMargin : 0;
        hi_ = std::min(last.bin + last.radius + kEdgeMargin, kKeyTopBin);
    }
    magnitudes_.assign(hi_ - lo_ + 1, 0.0f);
    prefix_.assign(hi_ - lo_ + 2, 0.0f);
    whitened_.assign(hi_ - lo_ + 1, 0.0f);
}

void KeyAnalyzer::push(float sample) {
    if (!input_.push(sample)) return;
    if (fft_ && !pitch_bins_.empty()) process_frame();
    // The position moves on even when the frame was not analysed; otherwise the buffer would keep
    // growing.
    input_.advance();
}

void KeyAnalyzer::push(std::span<const float> samples) {
    for (float s : samples) push(s);
}

void KeyAnalyzer::process_frame() {
    auto signal = fft_->real_signal();
    const auto frame = input_.frame();
    for (std::size_t i = 0; i < kKeyFrame; ++i) signal[i] = frame[i] * window_[i];
    fft_->forward();
    const auto spectrum = fft_->spectrum();
    const std::size_t span = hi_ - lo_;
    for (std::size_t j = 0; j <= span; ++j) {
        magnitudes_[j] = std::hypot(spectrum[lo_ + j].real(), spectrum[lo_ + j].imag());
        // prefix_[0] stays 0, so the sum of any range is a single subtraction.
        prefix_[j + 1] = prefix_[j] + magnitudes_[j];
    }
    // Whitening takes away each bin's neighbourhood mean, so broad-band energy
    // (drums, noise) does not read as every pitch at once.
    for (std::size_t b = pitch_bins_.front().bin - 1; b <= pitch_bins_.back().bin + 1; ++b) {
        const std::size_t r = radius_of(b);
        const std::size_t j = b - lo_;
        // The range is cut at both ends of the stored span and the mean divides by the bins really
        // covered. For j = 10 and r = 2 it is (prefix_[13] - prefix_[8]) / 5.
        const std::size_t from = j - std::min(r, j);
        const std::size_t to = std::min(j + r, span);
        const float mean = (prefix_[to + 1] - prefix_[from]) / static_cast<float>(to - from + 1);
        whitened_[j] = std::max(magnitudes_[j] - mean, 0.0f);
    }
    std::array<float, 12> chroma{};
    for (const PitchBin& p : pitch_bins_) {
        const std::size_t j = p.bin - lo_;
        // Strict on the left and not on the right, so two equal neighbouring bins count as one
        // peak, at the lower bin.
        if (whitened_[j] > whitened_[j - 1] && whitened_[j] >= whitened_[j + 1]) {
            chroma[p.pitch_class] += whitened_[j] * p.weight;
        }
    }
    float peak = 0.0f;
    for (float c : chroma) {
        if (!std::isnan(c)) peak = std::max(peak, c);
    }
    if (peak < kToneless) return;
    // Dividing by the peak gives the strongest class of each frame the value 1, so loud passages
    // weigh no more than quiet ones.
    for (std::size_t i = 0; i < 12; ++i) accumulator_[i] += static_cast<double>(chroma[i] / peak);
    ++frames_;
}

KeyResult KeyAnalyzer::finish() const {
    if (frames_ < kMinFrames) return {};
    double sum = 0.0;
    for (double v : accumulator_) sum += v;
    if (!(sum > 0.0)) return {};
    ChromaProfile profile{};
    // Scaling leaves the correlation unchanged; it is done so that the returned profile sums to 1.
    for (std::size_t i = 0; i < 12; ++i) profile[i] = accumulator_[i] / sum;
    return {profile, key_from_profile(profile)};
}

}  // namespace larkspin::analysis
