/*
 * Holds the fixed table of what each mood looks for. preset returns a small value whose genre
 * words are a view of the constant arrays here, which live as long as the program, so the result
 * can be kept freely. The same word may serve several moods, as "dance" and "electronic" do for
 * workout and party.
 */
#include "app/library/mood/mood_presets.hpp"

#include <array>

namespace larkspin::library::mood_radio {

namespace {

constexpr std::array<std::string_view, 7> kFocusGenres = {"ambient",    "classical", "instrumental", "piano",
                                                          "soundtrack", "score",     "post-rock"};
constexpr std::array<std::string_view, 9> kChillGenres = {"chill", "lounge", "downtempo", "soul", "jazz",
                                                          "bossa", "r&b",    "trip hop",  "folk"};
constexpr std::array<std::string_view, 9> kWorkoutGenres = {"electronic", "dance",  "techno", "rock", "metal",
                                                            "punk",       "hip hop", "rap",   "drum"};
constexpr std::array<std::string_view, 8> kPartyGenres = {"dance", "pop",       "house",      "disco",
                                                          "funk",  "reggaeton", "electronic", "latin"};
constexpr std::array<std::string_view, 7> kSleepGenres = {"ambient", "classical", "piano", "meditation",
                                                          "drone",   "new age",   "sleep"};

}  // namespace

MoodPreset preset(mood::Mood mood) {
    using mood::Mood;
    // Designated initializers must follow the field order of MoodPreset. A limit that is not named
    // stays empty, so Focus has no lower loudness bound.
    switch (mood) {
        case Mood::Focus:
            return {.bpm_min = 72, .bpm_max = 108, .lufs_max = -14, .energy_max = 0.55,
                    .genre_keywords = kFocusGenres, .target_bpm = 88};
        case Mood::Chill:
            return {.bpm_min = 65, .bpm_max = 95, .lufs_max = -10, .energy_max = 0.5,
                    .genre_keywords = kChillGenres, .target_bpm = 78};
        // The gate is looser than the preference: an energy of 0.5 misses the preferred 0.6 but
        // clears the hard limit of 0.4.
        case Mood::Workout:
            return {.bpm_min = 128, .bpm_max = 180, .lufs_min = -12, .energy_min = 0.6, .energy_gate_min = 0.4,
                    .genre_keywords = kWorkoutGenres, .target_bpm = 150};
        case Mood::Party:
            return {.bpm_min = 110, .bpm_max = 132, .lufs_min = -12, .energy_min = 0.6, .energy_gate_min = 0.4,
                    .genre_keywords = kPartyGenres, .target_bpm = 122};
        // No lower tempo bound here. LUFS values are negative and louder means closer to zero, so
        // a track at -15 is above the preferred -18 yet within the gate of -12.
        case Mood::Sleep:
            return {.bpm_max = 68, .lufs_max = -18, .lufs_gate_max = -12, .energy_max = 0.25, .energy_gate_max = 0.4,
                    .genre_keywords = kSleepGenres, .target_bpm = 52};
    }
    // Only for a value outside the enumeration: no limits, no genre words and a target tempo of 0.
    return {};
}

}  // namespace larkspin::library::mood_radio
