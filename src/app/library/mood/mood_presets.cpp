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
    const std::nullopt_t none = std::nullopt;
    switch (mood) {
        case Mood::Focus: return {72, 108, 88, -14, none, none, 0.55, none, none, none, kFocusGenres};
        case Mood::Chill: return {65, 95, 78, -10, none, none, 0.5, none, none, none, kChillGenres};
        case Mood::Workout: return {128, 180, 150, none, -12, none, none, 0.6, none, 0.4, kWorkoutGenres};
        case Mood::Party: return {110, 132, 122, none, -12, none, none, 0.6, none, 0.4, kPartyGenres};
        case Mood::Sleep: return {none, 68, 52, -18, none, -12, 0.25, none, 0.4, none, kSleepGenres};
    }
    return {};
}

}  // namespace larkspin::library::mood_radio
