/*
 * Turns the year's summed analysis values into an average tempo, an average loudness and one
 * energy word. Each sum is divided by its own listened-time weight, so a play lacking one reading
 * does not pull that average down.
 */
#include "app/discovery/wrapped/mood.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace larkspin::discovery::wrapped {

namespace {

std::optional<double> weighted_average(const std::optional<double>& sum, const std::optional<std::int64_t>& weight) {
    // Plays with no listened time add up to a weight of 0, which must give no average instead of a
    // division by zero.
    if (!sum || !weight || *weight <= 0) return std::nullopt;
    return *sum / static_cast<double>(*weight);
}

// The first word whose threshold lies above the value, else the last one.
std::string mood_word(double value, const std::array<double, 4>& thresholds) {
    static constexpr std::array<std::string_view, 5> kWords = {"chill", "warm", "groove", "energetic", "fire"};
    for (std::size_t i = 0; i < thresholds.size(); ++i)
        if (value < thresholds[i]) return std::string(kWords[i]);
    return std::string(kWords.back());
}

}  // namespace

WrappedMood mood_from_sums(const MoodAggregateRow& sums) {
    WrappedMood mood;
    mood.avg_bpm = weighted_average(sums.trusted_bpm_sum, sums.trusted_bpm_weight);
    if (!mood.avg_bpm) mood.avg_bpm = weighted_average(sums.bpm_sum, sums.bpm_weight);
    mood.avg_lufs = weighted_average(sums.lufs_sum, sums.lufs_weight);
    // Energy 0.5 passes 0.3 and 0.45 but lies below 0.6, so the word is "groove"; without energy,
    // a tempo of 128 lies below 135 and gives "groove" too.
    if (const auto energy = weighted_average(sums.energy_sum, sums.energy_weight))
        mood.energy = mood_word(*energy, {0.3, 0.45, 0.6, 0.75});
    else if (mood.avg_bpm)
        mood.energy = mood_word(*mood.avg_bpm, {80, 110, 135, 160});
    return mood;
}

}  // namespace larkspin::discovery::wrapped
