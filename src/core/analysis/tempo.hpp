#pragma once
// The tempo search of the rhythm analyser over its onset novelty: averaged
// autocorrelations of 8-second windows scored under a log-Gaussian prior around
// 120 BPM, with an octave correction led by the track's energy. Pure.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::analysis {

// Flux minus its running mean over +-0.2 s, floored at 0.
std::vector<float> onset_novelty(std::span<const float> flux, double fps);

// Normalised autocorrelation for lags 0..maxlag (fewer for a short input); none
// when the input has no energy.
std::optional<std::vector<float>> autocorrelate(std::span<const float> x, std::size_t maxlag);

// The score of a fractional lag (in onset frames) on an autocorrelation; `w` is
// onset frames per minute.
double tempo_score(std::span<const float> autocorrelation, double lag, double w);

struct PeriodCandidate {
    double lag;
    double score;
};

struct BestPeriod {
    double lag;  // refined between neighbouring candidates
    std::vector<PeriodCandidate> candidates;
};

// The best lag between 40 and 240 BPM; ties go to the slower lag.
std::optional<BestPeriod> best_period(std::span<const float> autocorrelation, double w);

struct TempoEstimate {
    double bpm = 0.0;
    double confidence = 0.0;
    double salience = 0.0;
    double octave_clarity = 0.0;
    double window_agreement = 0.0;
};

// The tempo of a novelty curve at `fps` onset frames per second; `energy` (when
// known) decides between a tempo and its double or half.
std::optional<TempoEstimate> estimate_tempo(std::span<const float> novelty, double fps, std::optional<double> energy);

}  // namespace larkspin::analysis
