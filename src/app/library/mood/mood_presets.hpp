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
    std::optional<double> lufs_max;       // LUFS; louder ranks lower
    std::optional<double> lufs_min;       // LUFS; quieter ranks lower
    std::optional<double> lufs_gate_max;  // LUFS; a track measured louder is never chosen
    std::optional<double> energy_max;
    std::optional<double> energy_min;
    std::optional<double> energy_gate_max;
    std::optional<double> energy_gate_min;
    std::span<const std::string_view> genre_keywords;  // lower case
    double target_bpm = 0;
};

// The fixed preset of the mood.
MoodPreset preset(mood::Mood mood);

}  // namespace larkspin::library::mood_radio
