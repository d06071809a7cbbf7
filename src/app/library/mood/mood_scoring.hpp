#pragma once
// How well an analysed track (or a whole record) fits a mood, and the pick of
// the best with a cap per artist. Pure and deterministic.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/mood/mood_presets.hpp"

namespace larkspin::library::mood_radio {

struct TempoRange {
    std::optional<double> min;
    std::optional<double> max;
};

// The tempo to judge and its weight: an uncertain tempo (confidence missing or
// below 0.4) outside a two-sided range may be doubled, else halved, to fit it,
// at weight 0.65; every other tempo is taken as it is at weight 1.
std::pair<double, double> tempo_fit(TempoRange range, double tempo, std::optional<double> confidence);

struct MoodCandidate {
    std::int64_t track_id = 0;  // the album id for a record
    std::optional<std::int64_t> primary_artist;
    double bpm = 0;
    std::optional<double> bpm_confidence;
    std::optional<double> loudness_lufs;
    std::optional<double> energy;
    std::optional<std::string> genres;  // genre names joined with spaces
};

// A score in [0, 1]: closeness to the mood's tempo, its loudness and energy
// preferences, and a bonus for a genre word.
double fit_score(const MoodPreset& preset, const MoodCandidate& candidate);

// The ids of the best candidates, highest score first (ties by ascending id),
// at most `per_artist` per primary artist (candidates without one share a
// count), at most `limit` in all.
std::vector<std::int64_t> pick_tracks(const MoodPreset& preset, const std::vector<MoodCandidate>& candidates,
                                      std::size_t limit, std::size_t per_artist);

}  // namespace larkspin::library::mood_radio
