/*
 * Fits straight beat lines to two tracks and searches phrase lengths from long to short for one
 * where the lines stay close enough to mix. plan_transition takes both grids first and passes on
 * their errors, then works only with the fitted lines, never with single beats again. Grid times
 * are in seconds; values are converted on the way in from milliseconds and on the way out to
 * microseconds or milliseconds. Nothing is kept between calls, so remaining_ms fits the grid anew
 * each time.
 */
#include "core/automix/automix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace larkspin::automix {

namespace {

constexpr std::size_t kMaxFitted = 32;
constexpr std::size_t kMinBeats = 8;
constexpr double kMaxOutroMs = 30'000;
constexpr double kMaxDriftMs = 30;
constexpr std::array<std::int64_t, 6> kPhraseLengths = {32, 16, 8, 4, 2, 1};

tl::unexpected<TransitionError> fail(TransitionError::Kind kind, double ratio = 0) {
    return tl::unexpected(TransitionError{kind, ratio});
}

// Least-squares line through the beats, with its spread.
tl::expected<BeatGrid, TransitionError> fit_line(std::span<const double> y) {
    // Needs at least two beats, or den is zero; both callers ensure kMinBeats. Indices are centred
    // on their mean k, so slope and intercept can be computed separately.
    auto n = static_cast<double>(y.size());
    double mean = 0;
    for (double v : y) mean += v;
    mean /= n;
    double k = (n - 1) / 2;
    double num = 0, den = 0;
    for (std::size_t j = 0; j < y.size(); ++j) {
        double dj = static_cast<double>(j) - k;
        num += (y[j] - mean) * dj;
        den += dj * dj;
    }
    double period = num / den;
    // The negated test also catches a NaN period, which `period <= 0` would let through.
    if (!(period > 0) || !std::isfinite(period)) return fail(TransitionError::Kind::NoGrid);
    double intercept = mean - k * period;
    double sq = 0;
    for (std::size_t j = 0; j < y.size(); ++j) {
        double d = y[j] - intercept - static_cast<double>(j) * period;
        sq += d * d;
    }
    double rms = std::sqrt(sq / n);
    // The spread may reach a tenth of a beat: 50 ms at a period of 0.5 s.
    if (0.1 * period < rms) return fail(TransitionError::Kind::UnsteadyGrid);
    return BeatGrid{intercept, period, rms, y.size(), 0};
}

std::uint64_t to_micros(double seconds) {
    double us = std::round(seconds * 1'000'000);
    // NaN and negative times become 0, and huge ones are clamped, because casting a double outside
    // the integer's range is undefined.
    if (!(us > 0)) return 0;
    if (us >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(us);
}

}  // namespace

tl::expected<BeatGrid, TransitionError> fit_outgoing_grid(const AutomixTrack& track) {
    if (track.beats.size() < kMinBeats || track.duration_ms == 0) return fail(TransitionError::Kind::NoGrid);
    std::size_t n = std::min(track.beats.size(), kMaxFitted);
    auto grid = fit_line(std::span(track.beats).last(n));
    if (!grid) return grid;
    double duration_s = static_cast<double>(track.duration_ms) / 1000;
    // Beat n is one period after the last fitted beat: 32 beats from 170 s at 0.5 s end at 186 s,
    // unless the track stops earlier.
    grid->end = std::min(grid->intercept + static_cast<double>(n) * grid->period, duration_s);
    if (static_cast<double>(track.duration_ms) > grid->end * 1000 + kMaxOutroMs) return fail(TransitionError::Kind::LongOutro);
    return grid;
}

tl::expected<BeatGrid, TransitionError> fit_incoming_grid(std::span<const double> beats) {
    if (beats.size() < kMinBeats) return fail(TransitionError::Kind::NoGrid);
    return fit_line(beats.first(std::min(beats.size(), kMaxFitted)));
}

std::optional<std::uint64_t> remaining_ms(const AutomixTrack& track, std::uint64_t position_ms) {
    auto grid = fit_outgoing_grid(track);
    if (!grid) return std::nullopt;
    double ms = std::max(grid->end - static_cast<double>(position_ms) / 1000, 0.0) * 1000;
    if (!(ms > 0)) return 0;
    if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

tl::expected<TransitionPlan, TransitionError> plan_transition(const AutomixTrack& outgoing,
                                                              std::span<const double> incoming_beats,
                                                              std::uint64_t max_transition_ms) {
    auto out = fit_outgoing_grid(outgoing);
    if (!out) return tl::unexpected(out.error());
    auto inc = fit_incoming_grid(incoming_beats);
    if (!inc) return tl::unexpected(inc.error());

    double L = inc->period / out->period;
    // Picks the fold whose ratio is nearest to 1 on a log scale, so double and half tempo weigh
    // the same. Periods of 0.5 s out and 1.0 s in give L = 2, fold 2 and ratio 1: one incoming
    // beat spans two outgoing ones.
    double fold = std::abs(std::log(L)) < std::abs(std::log(2 * L)) ? 1 : 0.5;
    if (std::abs(std::log(L / 2)) < std::abs(std::log(L / fold))) fold = 2;
    double ratio = L / fold;
    // The mix may take at most half of the outgoing track; dividing milliseconds by 2000 gives
    // that half in seconds.
    double max_len = std::min(static_cast<double>(max_transition_ms) / 1000, static_cast<double>(outgoing.duration_ms) / 2000);
    double step = std::max(fold, 1.0);

    std::optional<std::int64_t> first;
    for (std::int64_t c : kPhraseLengths) {
        // Negative when c exceeds the fitted beats; the line is then extended backwards, and the
        // phrase is dropped only if it would begin before the track does.
        auto start = static_cast<std::int64_t>(out->count) - c;
        auto out_beat = [&](std::int64_t j) { return out->intercept + static_cast<double>(j) * out->period; };
        if (out_beat(start) < 0) continue;
        // The grids are pinned together near the phrase's middle, so drift spreads to both sides.
        // Rounding to a multiple of step keeps o a whole incoming beat when fold is 2.
        double t = std::round(static_cast<double>(c) / 2 / step) * step;
        double o = t / fold;
        // Outgoing time at which the incoming track's zero falls.
        double m = out_beat(start + static_cast<std::int64_t>(t)) - (inc->intercept + o * inc->period);
        double from_s = std::min(m, out->end);
        if (!(from_s >= 0 && out->end - from_s <= max_len + 1e-9)) continue;
        if (!first) first = c;
        // Phrases of 2 or 1 beats serve only when no longer one had room; they must not hide a
        // tempo mismatch.
        if (c < 4 && *first >= 4) return fail(TransitionError::Kind::TempoMismatch, ratio);
        double drift = 0;
        for (std::int64_t u = 0; u <= c; ++u) {
            double g = static_cast<double>(u) / fold;
            // With fold 2 only even outgoing beats have an incoming partner to compare.
            if (g != std::floor(g) || g < 0) continue;
            double d = std::abs(inc->intercept + g * inc->period + m - out_beat(start + u));
            if (d > drift) drift = d;  // a NaN distance never wins
        }
        // With periods of 0.500 and 0.502 s, 32 beats drift 16 * 2 = 32 ms and fail, while 16
        // beats drift 16 ms and pass.
        if (drift * 1000 <= kMaxDriftMs) {
            return TransitionPlan{to_micros(from_s), to_micros(out->end), fold, ratio, drift * 1000,
                                  static_cast<std::uint32_t>(c)};
        }
    }
    if (first) return fail(TransitionError::Kind::TempoMismatch, ratio);
    if (out->period > max_len) return fail(TransitionError::Kind::NoRoom);
    return fail(TransitionError::Kind::LongIntro);
}

}  // namespace larkspin::automix
