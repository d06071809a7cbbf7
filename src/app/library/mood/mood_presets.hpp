#pragma once
// What each mood of mood radio asks of a track: a tempo band, preferred and
// hard loudness and energy limits, and genre words that earn a bonus.
#include <optional>
#include <span>
#include <string_view>

#include "app/library/mood/mood_overrides.hpp"

namespace larkspin::library::mood_radio {

struct MoodPreset {
    std::optional<double> bpm_min;
    std::optional<double> bpm_max;
    double bpm_center = 0;
    std::optional<double> loudness_max;  // LUFS; louder ranks lower
    std::optional<double> loudness_min;  // LUFS; quieter ranks lower
    std::optional<double> loudness_gate;  // LUFS; a track measured louder is never chosen
    std::optional<double> energy_max;
    std::optional<double> energy_min;
    std::optional<double> energy_max_gate;
    std::optional<double> energy_min_gate;
    std::span<const std::string_view> genres;  // lower case
};

// The fixed preset of the mood.
MoodPreset preset(mood::Mood mood);

}  // namespace larkspin::library::mood_radio
