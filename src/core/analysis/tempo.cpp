/*
 * Estimates a tempo by finding the lag at which an onset curve best repeats itself. onset_novelty
 * prepares the curve; estimate_tempo cuts it into overlapping windows, averages their
 * autocorrelations and lets best_period choose a lag. An optional octave correction comes next,
 * and only then the quality figures, since they are measured against the final tempo and score.
 * Tempo and lag convert through w, the onset frames per minute: at 100 frames per second w is
 * 6000, so 120 BPM is a lag of 50.
 */
#include "core/analysis/tempo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/analysis/hann.hpp"

namespace larkspin::analysis {
namespace {

constexpr double kTempoEpsilon = std::numeric_limits<double>::epsilon();
constexpr float kSilentAutocorrelation = 1.1920929e-7f;
constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = 240.0;
constexpr double kPriorCentreBpm = 120.0;
constexpr double kNoveltyHalfSeconds = 0.2;
constexpr double kWindowSeconds = 8.0;
constexpr double kHopSeconds = 2.0;
constexpr double kRelatedTolerance = 0.05;
constexpr double kOctaveSwitchShare = 0.9;
constexpr double kEnergeticFrom = 0.5;
constexpr double kEdgeTolerance = 0.03;

bool in_range(double bpm) { return bpm >= kMinBpm && bpm <= kMaxBpm; }

// True when c times factor lies within 5% of bpm: with factor 2, a c of 60 matches a bpm of 120.
bool near_ratio(double c, double bpm, double factor) { return std::abs(factor * c / bpm - 1.0) < kRelatedTolerance; }

float lerp_at(std::span<const float> a, double t) {
    const auto i = static_cast<std::size_t>(std::floor(t));
    const auto f = static_cast<float>(t - std::floor(t));
    return (1.0f - f) * a[i] + f * a[i + 1];
}

// Must hold before lerp_at is called, which reads the element after floor(t) as well.
bool lerp_valid(std::span<const float> a, double t) { return t >= 0.0 && std::floor(t) + 1.0 < static_cast<double>(a.size()); }

double score_of_bpm(std::span<const float> a, double bpm, double w) { return tempo_score(a, w / bpm, w); }

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

struct Windows {
    std::vector<std::vector<float>> autocorrelations;
};

Windows window_autocorrelations(std::span<const float> novelty, double fps) {
    const double w = 60.0 * fps;
    // At 100 frames per second h is 300, maxlag 301, win 800 and hop 200. The longest lag reaches
    // past twice the 40 BPM period because tempo_score also reads at double the lag, and the spare
    // entry absorbs the rounding up in best_period.
    const auto h = static_cast<std::size_t>(std::ceil(2.0 * w / kMinBpm));
    const std::size_t maxlag = h + 1;
    const std::size_t win =
        std::max<std::size_t>(h + 2, static_cast<std::size_t>(std::max<long long>(round_half_away(kWindowSeconds * fps), 0)));
    const std::size_t hop = static_cast<std::size_t>(std::max<long long>(round_half_away(kHopSeconds * fps), 1));
    Windows out;
    // A curve no longer than one window is used whole. In a longer one, a tail that does not fill
    // a window is left out, and windows without energy are dropped, so they weigh neither on the
    // average nor on the agreement.
    if (novelty.size() > win) {
        for (std::size_t k = 0; k + win <= novelty.size(); k += hop) {
            if (auto r = autocorrelate(novelty.subspan(k, win), maxlag)) out.autocorrelations.push_back(std::move(*r));
        }
    } else if (auto r = autocorrelate(novelty, maxlag)) {
        out.autocorrelations.push_back(std::move(*r));
    }
    return out;
}

std::vector<float> averaged(const std::vector<std::vector<float>>& windows) {
    std::size_t len = windows.front().size();
    for (const auto& r : windows) len = std::min(len, r.size());
    std::vector<float> sum(len, 0.0f);
    for (const auto& r : windows) {
        for (std::size_t i = 0; i < len; ++i) sum[i] += r[i];
    }
    for (float& v : sum) v /= static_cast<float>(windows.size());
    return sum;
}

// Moves to the double or half when it scores nearly as well and the energy asks
// for the faster (energetic) or slower (calm) reading.
void correct_octave(std::span<const float> a, double w, double energy, double& bpm, double& best) {
    std::optional<double> alternative;
    double p = 0.0;
    // Both octaves are in range only from 80 to 120 BPM; the better score then wins, with ties
    // going to the half.
    if (in_range(2.0 * bpm)) {
        alternative = 2.0 * bpm;
        p = score_of_bpm(a, *alternative, w);
        if (in_range(bpm / 2.0)) {
            const double half = score_of_bpm(a, bpm / 2.0, w);
            if (half >= p) {
                alternative = bpm / 2.0;
                p = half;
            }
        }
    } else if (in_range(bpm / 2.0)) {
        alternative = bpm / 2.0;
        p = score_of_bpm(a, *alternative, w);
    }
    // The energy must point the same way as the change: at 75 BPM with energy 0.8, 150 BPM is
    // taken if it scores at least 0.9 of the current best. The negated comparison also rejects a
    // NaN score.
    if (!alternative || !(p >= kOctaveSwitchShare * best) || (energy >= kEnergeticFrom) != (*alternative > bpm)) return;
    const double lag = w / *alternative;
    const double q = tempo_score(a, lag - 1.0, w);
    const double y = tempo_score(a, lag + 1.0, w);
    const double den = q - 2.0 * p + y;
    // The peak of a parabola through three neighbouring scores. With q = 0.6, p = 1.0 and y = 0.8,
    // den is -0.6 and the offset about 0.17, towards the higher neighbour. A nearly flat curve
    // keeps the whole step.
    const double offset = std::abs(den) > kTempoEpsilon ? std::clamp((q - y) * 0.5 / den, -0.5, 0.5) : 0.0;
    double refined = tempo_score(a, lag + offset, w);
    if (std::isnan(refined)) refined = p;
    best = std::max(std::max(refined, p), kTempoEpsilon);
    bpm = w / (lag + offset);
}

double salience_of(const std::vector<PeriodCandidate>& candidates, double bpm, double best, double w) {
    // Looks for the strongest rival that is not the tempo itself, its double or half, or a 3:2
    // relative. A rival at 0.6 against a best of 0.8 gives a salience of 0.25.
    double unrelated = 0.0;
    for (const auto& c : candidates) {
        const double tempo = w / c.lag;
        const bool related = near_ratio(tempo, bpm, 1.0) || near_ratio(tempo, bpm, 2.0) || near_ratio(tempo, bpm, 0.5) ||
                             near_ratio(tempo, bpm, 1.5) || near_ratio(tempo, bpm, 2.0 / 3.0);
        if (!related) unrelated = std::max(unrelated, c.score);
    }
    return clamp01(1.0 - unrelated / best);
}

double octave_clarity_of(std::span<const float> a, double bpm, double best, double w) {
    // An octave that scores as well as the chosen tempo brings the clarity down to 0.
    double octave = 0.0;
    if (in_range(2.0 * bpm)) octave = std::max(octave, score_of_bpm(a, 2.0 * bpm, w));
    if (in_range(bpm / 2.0)) octave = std::max(octave, score_of_bpm(a, bpm / 2.0, w));
    return clamp01(1.0 - octave / best);
}

double agreement_of(const Windows& windows, double bpm, double w) {
    std::size_t agreeing = 0;
    for (const auto& r : windows.autocorrelations) {
        const auto period = best_period(r, w);
        // A window without a clear period still counts in the divisor, so it lowers the agreement.
        if (!period) continue;
        const double c = w / period->lag;
        if (near_ratio(c, bpm, 1.0) || near_ratio(c, bpm, 2.0) || near_ratio(c, bpm, 0.5)) ++agreeing;
    }
    return static_cast<double>(agreeing) / static_cast<double>(windows.autocorrelations.size());
}

}  // namespace

std::vector<float> onset_novelty(std::span<const float> flux, double fps) {
    const auto hw = static_cast<std::size_t>(std::max<long long>(round_half_away(kNoveltyHalfSeconds * fps), 1));
    const std::size_t n = flux.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + flux[i];
    std::vector<float> novelty(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The averaging window shrinks at both ends of the curve and the divisor follows it;
        // taking min(hw, k) keeps the unsigned subtraction from wrapping.
        const std::size_t lo = k - std::min(hw, k);
        const std::size_t hi = std::min(k + hw + 1, n);
        const double mean = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
        novelty[k] = static_cast<float>(std::max(0.0, static_cast<double>(flux[k]) - mean));
    }
    return novelty;
}

std::optional<std::vector<float>> autocorrelate(std::span<const float> x, std::size_t maxlag) {
    if (x.empty()) return std::nullopt;
    const std::size_t last = std::min(maxlag, x.size() - 1);
    std::vector<float> r(last + 1);
    for (std::size_t l = 0; l <= last; ++l) {
        float sum = 0.0f;
        for (std::size_t j = 0; j + l < x.size(); ++j) sum += x[j] * x[j + l];
        // Dividing by the number of products summed keeps long lags, which have fewer of them,
        // comparable with short ones.
        r[l] = sum / static_cast<float>(x.size() - l);
    }
    // r[0] is the mean square of the input. Checking it first keeps the normalisation below, which
    // makes lag 0 equal 1, from dividing by almost nothing.
    if (!(r[0] > kSilentAutocorrelation)) return std::nullopt;
    const float zero = r[0];
    for (float& v : r) v /= zero;
    return r;
}

double tempo_score(std::span<const float> a, double lag, double w) {
    double sum = 0.0;
    if (lerp_valid(a, lag)) sum += std::max(0.0f, lerp_at(a, lag));
    if (lerp_valid(a, 2.0 * lag)) sum += 0.5 * std::max(0.0f, lerp_at(a, 2.0 * lag));
    // The distance from 120 BPM is measured in octaves, so 60 and 240 BPM are both weighted by
    // about 0.61, and 40 BPM by about 0.29.
    const double d = std::log2((w / lag) / kPriorCentreBpm);
    return sum * std::exp(-0.5 * d * d);
}

std::optional<BestPeriod> best_period(std::span<const float> a, double w) {
    const auto maxlag = static_cast<std::size_t>(std::ceil(w / kMinBpm));
    const auto minlag = std::max<std::size_t>(static_cast<std::size_t>(std::floor(w / kMaxBpm)), 1);
    // Twice the slowest lag must lie inside the autocorrelation, or slow tempos would lose the
    // second term of their score.
    if (2 * maxlag >= a.size() || minlag > maxlag) return std::nullopt;
    BestPeriod out;
    std::size_t best = 0;
    for (std::size_t lag = minlag; lag <= maxlag; ++lag) {
        const double score = tempo_score(a, static_cast<double>(lag), w);
        out.candidates.push_back({static_cast<double>(lag), score});
        if (std::isnan(score)) continue;
        // Lags run upwards, so >= hands a tie to the longer one.
        if (out.candidates.size() == 1 || std::isnan(out.candidates[best].score) || score >= out.candidates[best].score) {
            best = out.candidates.size() - 1;
        }
    }
    const auto& s = out.candidates;
    if (!(s[best].score > 0.0)) return std::nullopt;
    out.lag = s[best].lag;
    // Refining needs a neighbour on each side; a best lag at either end of the range stays whole.
    if (best > 0 && best + 1 < s.size()) {
        const double den = s[best - 1].score - 2.0 * s[best].score + s[best + 1].score;
        if (std::abs(den) > kTempoEpsilon) {
            out.lag += std::clamp((s[best - 1].score - s[best + 1].score) * 0.5 / den, -0.5, 0.5);
        }
    }
    return out;
}

std::optional<TempoEstimate> estimate_tempo(std::span<const float> novelty, double fps, std::optional<double> energy) {
    if (!(fps > 0.0)) return std::nullopt;
    const double w = 60.0 * fps;
    const Windows windows = window_autocorrelations(novelty, fps);
    if (windows.autocorrelations.empty()) return std::nullopt;
    const std::vector<float> a = averaged(windows.autocorrelations);
    const auto period = best_period(a, w);
    if (!period) return std::nullopt;

    TempoEstimate out;
    out.bpm = w / period->lag;
    // The floor keeps the later divisions by best away from zero.
    double best = std::max(tempo_score(a, period->lag, w), kTempoEpsilon);
    if (energy) correct_octave(a, w, *energy, out.bpm, best);
    out.salience = salience_of(period->candidates, out.bpm, best, w);
    out.octave_clarity = octave_clarity_of(a, out.bpm, best, w);
    out.window_agreement = agreement_of(windows, out.bpm, w);
    // Within 3% of a limit, below 41.2 or above 232.8 BPM, the true peak may lie outside the
    // range, so the confidence is 0.
    const bool at_edge = std::abs(out.bpm / kMinBpm - 1.0) < kEdgeTolerance || std::abs(out.bpm / kMaxBpm - 1.0) < kEdgeTolerance;
    // The factors multiply, so one weak figure is enough to pull the result down: clarity 0.2,
    // salience 0.4 and agreement 0.75 give 0.7 × 0.8 × 0.75 = 0.42.
    out.confidence = at_edge ? 0.0
                             : clamp01(std::min(0.5 + out.octave_clarity, 1.0) * std::min(2.0 * out.salience, 1.0) *
                                       out.window_agreement);
    return out;
}

}  // namespace larkspin::analysis
