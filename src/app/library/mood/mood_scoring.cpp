/*
 * Scores candidates against a mood preset and picks the best under a cap per artist. pick_tracks
 * calls fit_score for each candidate, which blends tempo, loudness, energy and genre into one
 * number; tempo_score uses tempo_fit to settle which tempo to judge. Nothing is stored between
 * calls, so equal input gives equal output.
 */
#include "app/library/mood/mood_scoring.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::library::mood_radio {

namespace {

constexpr double kCertainTempo = 0.4;
constexpr double kFoldedTempoWeight = 0.65;

// Both bounds are inclusive, and a missing bound leaves that side open.
bool tempo_in(TempoRange range, double tempo) {
    return (!range.min || tempo >= *range.min) && (!range.max || tempo <= *range.max);
}

// Falls from the weight of tempo_fit towards 0 as the tempo moves away from the target. For a
// range of 120 to 140 with target 128, the wider side gives a span of 12; a tempo of 131 scores 1
// - 3/12 = 0.75, and a confidence of 0.8 makes that 0.75 * 0.8 + 0.2 * 0.5 = 0.7.
double tempo_score(const MoodPreset& preset, const MoodCandidate& c) {
    const auto [t, k] = tempo_fit({preset.bpm_min, preset.bpm_max}, c.bpm, c.bpm_confidence);
    double s = k;
    const double g = preset.target_bpm;
    // Distance counts only on a side of the target that has a bound. With a maximum alone, a tempo
    // below the target loses nothing.
    if ((t >= g || preset.bpm_min) && (t <= g || preset.bpm_max)) {
        double span = 0;
        if (preset.bpm_min) {
            span = g - *preset.bpm_min;
            if (preset.bpm_max) {
                const double upper = *preset.bpm_max - g;
                if (!std::isnan(upper)) span = std::max(span, upper);
            }
        } else if (preset.bpm_max) {
            span = *preset.bpm_max - g;
        }
        // The test for a positive span avoids a division by zero when the target sits on the
        // bound.
        if (span > 0) s *= std::clamp(1.0 - std::abs(t - g) / span, 0.0, 1.0);
    }
    // Low confidence pulls the score towards a neutral 0.5; a missing one leaves it as it is.
    if (c.bpm_confidence) {
        const double confidence = std::clamp(*c.bpm_confidence, 0.0, 1.0);
        s = s * confidence + (1.0 - confidence) * 0.5;
    }
    return s;
}

// How far a measure lies past the bounds that are present, never below 0.
double excess_past(double value, std::optional<double> upper, std::optional<double> lower) {
    double excess = 0;
    if (upper) excess = std::max(excess, value - *upper);
    if (lower) excess = std::max(excess, *lower - value);
    return excess;
}

double genre_bonus(const MoodPreset& preset, const MoodCandidate& c) {
    if (!c.genres || text::trim_white_space(*c.genres).empty() || preset.genre_keywords.empty()) return 0.05;
    const std::string lower = base::to_lower_ascii(*c.genres);
    // Only the genre text is lowered, so keywords have to be lower case to match. A keyword may
    // match inside a longer name.
    for (const auto keyword : preset.genre_keywords)
        if (lower.find(keyword) != std::string::npos) return 0.1;
    return 0.05;
}

}  // namespace

std::pair<double, double> tempo_fit(TempoRange range, double tempo, std::optional<double> confidence) {
    if (tempo <= 0) return {tempo, 1.0};
    if (tempo_in(range, tempo) || (confidence && *confidence >= kCertainTempo)) return {tempo, 1.0};
    // A one-sided range gets no correction, in line with the SQL filter.
    if (range.min && range.max) {
        if (tempo_in(range, tempo * 2)) return {tempo * 2, kFoldedTempoWeight};
        if (tempo_in(range, tempo / 2)) return {tempo / 2, kFoldedTempoWeight};
    }
    return {tempo, 1.0};
}

double fit_score(const MoodPreset& preset, const MoodCandidate& c) {
    const double s = tempo_score(preset, c);
    const double loudness =
        c.loudness_lufs
            ? std::clamp(1.0 - excess_past(*c.loudness_lufs, preset.lufs_max, preset.lufs_min) / 6.0, 0.0, 1.0)
            : 0.5;
    const double bonus = genre_bonus(preset, c);
    double score = 0;
    // Either set of weights adds up to 1 with the largest genre bonus: 0.3 + 0.6 + 0.1 here, 0.1 +
    // 0.5 + 0.3 + 0.1 below. Unknown energy earns 0.15, half its share.
    if (!c.bpm_confidence && !c.energy) {
        score = bonus + loudness * 0.3 + s * 0.6;
    } else {
        double energy_part = 0.15;
        if (c.energy && (preset.energy_max || preset.energy_min))
            energy_part =
                std::clamp(1.0 - 4.0 * excess_past(*c.energy, preset.energy_max, preset.energy_min), 0.0, 1.0) * 0.3;
        score = bonus + loudness * 0.1 + (s * 0.5 + energy_part);
    }
    return std::clamp(score, 0.0, 1.0);
}

std::vector<std::int64_t> pick_tracks(const MoodPreset& preset, const std::vector<MoodCandidate>& candidates,
                                      std::size_t limit, std::size_t per_artist) {
    std::vector<std::pair<double, const MoodCandidate*>> scored;
    scored.reserve(candidates.size());
    // The pointers refer into `candidates`, which must stay unchanged until the loop below ends.
    for (const auto& c : candidates) scored.emplace_back(fit_score(preset, c), &c);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        // The order by id makes the result independent of the random row order.
        return a.second->track_id < b.second->track_id;
    });
    std::vector<std::int64_t> out;
    std::map<std::optional<std::int64_t>, std::size_t> taken;
    for (const auto& [score, c] : scored) {
        if (out.size() >= limit) break;
        auto& count = taken[c->primary_artist];
        if (count >= per_artist) continue;
        ++count;
        out.push_back(c->track_id);
    }
    return out;
}

}  // namespace larkspin::library::mood_radio
