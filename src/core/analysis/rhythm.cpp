/*
 * Reduces each overlapping frame to a flux value and a level, while keeping a running spectral
 * centroid. finish turns the flux into a novelty curve, derives the energy figure from the frames
 * that are not near-silent, and passes the curve on to the tempo search and then to the beat
 * tracker. Energy is computed first because the tempo search takes it as a hint. Tempo and energy
 * are reported independently, so a result may hold one without the other.
 */
#include "core/analysis/rhythm.hpp"

#include <algorithm>
#include <cmath>

#include "core/analysis/beats.hpp"
#include "core/analysis/hann.hpp"
#include "core/analysis/tempo.hpp"

namespace larkspin::analysis {
namespace {

constexpr std::size_t kRhythmFrame = 1024;
// Reached after 32 hops of 128, so most advances just move the read position instead of shifting
// the buffer.
constexpr std::size_t kRhythmTrimAfter = 4096;
constexpr double kTopHz = 5000.0;
constexpr float kMagnitudeScale = 256.0f;
constexpr float kLevelFloor = 1e-5f;
constexpr double kMeanPowerFloor = 1e-12;
constexpr double kCentroidFromPower = 1e-8;
constexpr double kGateSeconds = 6.0;
constexpr float kSilenceBelowMaxDb = 50.0f;
constexpr float kOnsetShareOfUpperQuartile = 1.5f;
constexpr float kOnsetFloor = 1.1920929e-7f;

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Weighted so that spectral flux leads, then onset density, brightness and a
// narrow level spread (compressed, loud masters); loudness itself is left out.
double energy_from(double mean_flux, double onset_rate, double centroid_hz, double level_spread_db) {
    // The four weights add up to 1, so s lies between 0 and 1. With every measure at its midpoint
    // each sigmoid gives 0.5, s is 0.5 and so is the energy; s = 0.6 already gives about 0.73.
    const double s = 0.45 * sigmoid((mean_flux - 1.65) / 0.076) + 0.25 * sigmoid((onset_rate - 7.0) / 0.45) +
                     0.2 * sigmoid((centroid_hz - 564.0) / 140.0) +
                     0.1 * (1.0 - sigmoid((level_spread_db - 5.7) / 1.14));
    return std::min(sigmoid((s - 0.5) / 0.1), 1.0);
}

std::size_t onset_peaks(const std::vector<float>& novelty) {
    const std::size_t n = novelty.size();
    if (n < 3) return 0;
    std::vector<float> sorted = novelty;
    std::sort(sorted.begin(), sorted.end());
    const float upper_quartile = sorted[3 * n / 4];
    // The threshold follows the curve's own upper quartile, so it adapts to the material. The
    // floor keeps it above zero when three quarters of the curve or more is zero.
    const float threshold = kOnsetShareOfUpperQuartile * std::max(upper_quartile, kOnsetFloor);
    std::size_t peaks = 0;
    for (std::size_t j = 1; j + 1 < n; ++j) {
        // A flat top counts once, at its last value, because the right-hand test is strict. The
        // loop leaves out both ends, which lack a neighbour.
        if (novelty[j] > threshold && novelty[j] >= novelty[j - 1] && novelty[j] > novelty[j + 1]) ++peaks;
    }
    return peaks;
}

}  // namespace

RhythmAnalyzer::RhythmAnalyzer(double rate)
    : rate_(rate),
      fft_(real_fft_or_none(kRhythmFrame)),
      window_(periodic_hann(kRhythmFrame)),
      bins_(static_cast<std::size_t>(
          std::clamp(std::floor(kTopHz / (rate / static_cast<double>(kRhythmFrame))), 1.0, static_cast<double>(kRhythmFrame / 2)))),
      input_(kRhythmFrame, kHop, kRhythmTrimAfter),
      prev_db_(bins_, 0.0f) {}

void RhythmAnalyzer::push(float sample) {
    if (!input_.push(sample)) return;
    process_frame();
    input_.advance();
}

void RhythmAnalyzer::push(std::span<const float> samples) {
    for (float s : samples) push(s);
}

void RhythmAnalyzer::process_frame() {
    if (!fft_) return;
    auto signal = fft_->real_signal();
    const auto frame = input_.frame();
    for (std::size_t i = 0; i < kRhythmFrame; ++i) signal[i] = frame[i] * window_[i];
    fft_->forward();
    const auto spectrum = fft_->spectrum();
    const double bin_hz = rate_ / static_cast<double>(kRhythmFrame);
    float flux = 0.0f;
    double power = 0.0;
    double weighted = 0.0;
    // Bin 0, the constant offset, is skipped, which is why prev_db_ is indexed by i - 1.
    for (std::size_t i = 1; i <= bins_; ++i) {
        const float v = std::hypot(spectrum[i].real(), spectrum[i].imag()) / kMagnitudeScale;
        // The added floor stops the level at -100 dB, which avoids log10(0) and limits the jump
        // when sound follows digital silence.
        const float level = 20.0f * std::log10(v + kLevelFloor);
        // Rises alone count, since an onset adds energy and a decay should not cancel it.
        if (had_prev_) flux += std::max(level - prev_db_[i - 1], 0.0f);
        prev_db_[i - 1] = level;
        const double v2 = static_cast<double>(v) * static_cast<double>(v);
        power += v2;
        weighted += static_cast<double>(i) * bin_hz * v2;
    }
    const double mean_power = std::max(power / static_cast<double>(bins_), kMeanPowerFloor);
    // The first frame has nothing to be compared with and just fills prev_db_. Skipping both lists
    // together keeps flux_ and level_ aligned index by index.
    if (had_prev_) {
        flux_.push_back(flux / static_cast<float>(bins_));
        level_.push_back(static_cast<float>(10.0 * std::log10(mean_power)));
    }
    had_prev_ = true;
    // Near-silent frames have no meaningful centroid, and passing this test also means that power
    // is above zero for the division.
    if (mean_power > kCentroidFromPower) {
        centroid_sum_ += weighted / power;
        ++centroid_count_;
    }
}

RhythmFeatures RhythmAnalyzer::finish() const {
    RhythmFeatures out;
    const double fps = rate_ / static_cast<double>(kHop);
    // At 22050 Hz there are about 172.3 frames per second, so 1034 flux values are needed. Without
    // a transform flux_ stays empty and the method ends here too.
    if (kGateSeconds * fps > static_cast<double>(flux_.size())) return out;
    const std::vector<float> novelty = onset_novelty(flux_, fps);

    float max_level = -3.4028235e38f;
    for (float l : level_) {
        if (!std::isnan(l)) max_level = std::max(max_level, l);
    }
    double flux_sum = 0.0;
    double level_sum = 0.0;
    std::vector<float> loud_levels;
    for (std::size_t k = 0; k < std::min(flux_.size(), level_.size()); ++k) {
        // Frames 50 dB or more below the loudest one are left out, so pauses and fades do not pull
        // the averages down; NaN levels fail the test as well.
        if (!(level_[k] > max_level - kSilenceBelowMaxDb)) continue;
        flux_sum += flux_[k];
        level_sum += level_[k];
        loud_levels.push_back(level_[k]);
    }
    if (loud_levels.size() >= 2) {
        const auto count = static_cast<double>(loud_levels.size());
        out.mean_flux = flux_sum / count;
        // The rate is taken over the whole curve, quiet frames included: 50 peaks in 1723 frames
        // at 172.3 per second is about 5.
        out.onset_rate = static_cast<double>(onset_peaks(novelty)) / (static_cast<double>(novelty.size()) / fps);
        const double mean_level = level_sum / count;
        double spread = 0.0;
        for (float l : loud_levels) spread += (l - mean_level) * (l - mean_level);
        out.level_spread_db = std::sqrt(spread / count);
        out.centroid_hz = centroid_count_ == 0 ? 0.0 : centroid_sum_ / static_cast<double>(centroid_count_);
        out.energy = energy_from(out.mean_flux, out.onset_rate, out.centroid_hz, out.level_spread_db);
        out.has_energy = true;
    }

    // Passing no value keeps the default energy of 0.0 from being taken for a measured one.
    const auto tempo = estimate_tempo(novelty, fps, out.has_energy ? std::optional<double>(out.energy) : std::nullopt);
    if (!tempo) return out;
    out.found = true;
    out.bpm = tempo->bpm;
    out.confidence = tempo->confidence;
    out.salience = tempo->salience;
    out.octave_clarity = tempo->octave_clarity;
    out.window_agreement = tempo->window_agreement;
    out.beats = track_beats(novelty, fps, rate_, out.bpm);
    return out;
}

}  // namespace larkspin::analysis
