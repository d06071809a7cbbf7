/*
 * Finds beat times by dynamic programming over a per-frame novelty curve and a given tempo. The
 * curve is smoothed and scaled into local scores, each frame gets the total of the best chain
 * ending there, and that chain is read backwards from a late peak and trimmed at its ends.
 * Positions stay frame indexes until the last step turns them into seconds. Input without a usable
 * tempo, length or variation gives an empty list.
 */
#include "core/analysis/beats.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/analysis/hann.hpp"

namespace larkspin::analysis {
namespace {

constexpr double kBeatEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kKernelSharpness = 32.0;  // the smoothing Gaussian is p / 32 frames wide
constexpr double kTransitionPenalty = 400.0;
constexpr double kStartShareOfBest = 0.01;
constexpr double kLastBeatShareOfMedian = 0.5;
constexpr double kTrimShareOfRms = 0.5;
constexpr double kOnsetHop = 128.0;
constexpr double kWindowCentre = 640.0;  // (k + 1) * 128 + 512: the centre of frame k's window
constexpr double kBeatLatency = 0.033;

// The novelty smoothed by a narrow Gaussian and scaled by its spread, so the
// programme weighs onsets of every track alike.
std::vector<double> local_scores(std::span<const float> novelty, double period, double sd) {
    const long long radius = round_half_away(period);
    std::vector<double> kernel;
    for (long long d = -radius; d <= radius; ++d) {
        // With a period of 32 frames x equals d, so a direct neighbour weighs about 0.61 and a
        // frame three away about 0.01.
        const double x = kKernelSharpness * static_cast<double>(d) / period;
        kernel.push_back(std::exp(-0.5 * x * x));
    }
    const auto n = static_cast<long long>(novelty.size());
    std::vector<double> local(novelty.size(), 0.0);
    for (long long i = 0; i < n; ++i) {
        double sum = 0.0;
        for (long long d = -radius; d <= radius; ++d) {
            const long long at = i + d;
            // Frames beyond either end add nothing and the sum is not rescaled, so scores close to
            // the ends can come out lower.
            if (at < 0 || at >= n) continue;
            sum += static_cast<double>(novelty[static_cast<std::size_t>(at)]) *
                   kernel[static_cast<std::size_t>(d + radius)] / sd;
        }
        local[static_cast<std::size_t>(i)] = sum;
    }
    return local;
}

// For each frame, the total of the best chain ending there and the frame of the beat before it; an
// empty back marks the start of a chain.
struct Chain {
    std::vector<double> score;
    std::vector<std::optional<std::size_t>> back;
};

Chain cumulative_scores(const std::vector<double>& local, double period) {
    const auto dmax = static_cast<std::size_t>(std::max<long long>(round_half_away(2.0 * period), 0));
    // At least 1, so a predecessor is always an earlier frame and the walk back through the chain
    // must end. A period of 40 frames allows gaps from 20 to 80.
    const auto dmin = static_cast<std::size_t>(std::max<long long>(round_half_away(period / 2.0), 1));
    std::vector<double> weight(dmax + 1, -INFINITY);
    for (std::size_t d = dmin; d <= dmax; ++d) {
        // The logarithm treats half and double the period alike: both cost 400 * ln(2)^2, about
        // 192, while a gap of exactly one period costs nothing.
        const double r = std::log(static_cast<double>(d) / period);
        weight[d] = -kTransitionPenalty * r * r;
    }
    double best_local = -INFINITY;
    for (double v : local) {
        if (!std::isnan(v)) best_local = std::max(best_local, v);
    }
    const double start_threshold = kStartShareOfBest * best_local;

    Chain chain{std::vector<double>(local.size()), std::vector<std::optional<std::size_t>>(local.size())};
    bool started = false;
    for (std::size_t m = 0; m < local.size(); ++m) {
        chain.score[m] = local[m];
        if (started) {
            double best = -INFINITY;
            std::optional<std::size_t> from;
            // Capping at m keeps the unsigned m - d from wrapping below frame 0.
            for (std::size_t d = dmin; d <= std::min(dmax, m); ++d) {
                const double candidate = chain.score[m - d] + weight[d];
                if (candidate > best) {
                    best = candidate;
                    from = m - d;
                }
            }
            if (from) {
                // Once started, a frame links to its best predecessor even when the penalty leaves
                // it with less than its local score.
                chain.score[m] = best + local[m];
                chain.back[m] = from;
            }
        } else if (local[m] > start_threshold) {
            // This frame keeps an empty back; linking begins with the next one, so quiet frames at
            // the front do not build chains.
            started = true;
        }
    }
    return chain;
}

// Picks the latest peak that reaches half the median peak score, which passes over faint peaks at
// the end. For peak scores 10, 20, 30, 4 the median taken is 20, so 4 fails the limit of 10 and
// the peak with 30 is chosen.
std::optional<std::size_t> last_beat(const std::vector<double>& score) {
    std::vector<std::size_t> peaks;
    for (std::size_t k = 1; k + 1 < score.size(); ++k) {
        if (score[k] > score[k - 1] && score[k] >= score[k + 1]) peaks.push_back(k);
    }
    if (peaks.empty()) return std::nullopt;
    std::vector<double> peak_scores;
    for (std::size_t k : peaks) peak_scores.push_back(score[k]);
    std::sort(peak_scores.begin(), peak_scores.end());
    const double median = peak_scores[peak_scores.size() / 2];
    for (auto it = peaks.rbegin(); it != peaks.rend(); ++it) {
        if (score[*it] >= kLastBeatShareOfMedian * median) return *it;
    }
    return std::nullopt;
}

// Drops weak beats at both ends of a chain of three or more.
std::vector<std::size_t> trimmed(std::vector<std::size_t> frames, const std::vector<double>& local) {
    if (frames.size() < 3) return frames;
    double squares = 0.0;
    for (std::size_t f : frames) squares += local[f] * local[f];
    // Only the ends are cut. Local scores 1, 4, 1, 4, 1 give a threshold of about 1.32: the outer
    // two go, the weak middle one stays.
    const double threshold = kTrimShareOfRms * std::sqrt(squares / static_cast<double>(frames.size()));
    std::size_t first = frames.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (local[frames[i]] >= threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    // Without this return, first would lie beyond last and the iterator range below would run
    // backwards.
    if (first == frames.size()) return {};
    return {frames.begin() + static_cast<std::ptrdiff_t>(first), frames.begin() + static_cast<std::ptrdiff_t>(last) + 1};
}

}  // namespace

std::vector<double> track_beats(std::span<const float> novelty, double fps, double rate, double bpm) {
    if (novelty.empty() || !(bpm > 0.0)) return {};
    const double period = 60.0 * fps / bpm;
    // The period must span at least two frames and fit twice into the novelty; the negated test
    // also rejects a NaN period.
    if (!(period >= 2.0) || 2.0 * period > static_cast<double>(novelty.size())) return {};
    double sum = 0.0;
    for (float v : novelty) sum += v;
    const double mean = sum / static_cast<double>(novelty.size());
    double spread = 0.0;
    for (float v : novelty) spread += (v - mean) * (v - mean);
    const double sd = std::sqrt(spread / static_cast<double>(novelty.size()));
    // A flat curve has no onsets to follow, and its spread of about zero would be the divisor in
    // local_scores.
    if (!(sd > kBeatEpsilon)) return {};

    const std::vector<double> local = local_scores(novelty, period, sd);
    const Chain chain = cumulative_scores(local, period);
    const auto end = last_beat(chain.score);
    if (!end) return {};
    std::vector<std::size_t> frames;
    for (std::optional<std::size_t> at = end; at; at = chain.back[*at]) frames.push_back(*at);
    std::reverse(frames.begin(), frames.end());

    std::vector<double> seconds;
    for (std::size_t f : trimmed(std::move(frames), local)) {
        // At a rate of 44100, frame 0 gives 640 / 44100 + 0.033, about 0.048 s.
        seconds.push_back((static_cast<double>(f) * kOnsetHop + kWindowCentre) / rate + kBeatLatency);
    }
    return seconds;
}

}  // namespace larkspin::analysis
