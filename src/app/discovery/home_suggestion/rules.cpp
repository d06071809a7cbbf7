/*
 * Turns a day and an attempt into an order of kinds and a number for picking a candidate, and
 * scores a track against recent listening. The results depend on the arguments alone, so a
 * repeated request gets the same answer.
 */
#include "app/discovery/home_suggestion/rules.hpp"

#include <algorithm>
#include <cmath>

namespace larkspin::home_suggestion {
namespace {

constexpr std::uint64_t kDayMix = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kAttemptMix = 0xBF58476D1CE4E5B9ULL;
constexpr std::uint64_t kFinalMix = 0x94D049BB133111EBULL;
// The middle of the tempo part's range of 0 to 1, so a track of unknown tempo ranks between a
// perfect match and the worst one.
constexpr double kMissingPart = 0.5;

}  // namespace

std::array<SuggestionKind, 3> rotation(std::int64_t day, std::uint32_t attempt) noexcept {
    // Wrapping sum, then the non-negative remainder.
    const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(day) + static_cast<std::uint64_t>(attempt));
    // In C++ the remainder of a negative sum is zero or negative. Day -1 with attempt 0 gives -1,
    // then 2, so the order is Unplayed, Forgotten, Vibe.
    const int a = static_cast<int>(((sum % 3) + 3) % 3);
    return {static_cast<SuggestionKind>(a), static_cast<SuggestionKind>((a + 1) % 3),
            static_cast<SuggestionKind>((a + 2) % 3)};
}

std::uint64_t choice_value(std::int64_t day, std::uint32_t attempt, SuggestionKind kind) noexcept {
    // Unsigned arithmetic wraps, so negative days and overflowing products are well defined.
    const std::uint64_t x = static_cast<std::uint64_t>(day) * kDayMix + static_cast<std::uint64_t>(attempt) * kAttemptMix +
                            static_cast<std::uint64_t>(kind) + kDayMix;
    std::uint64_t z = (x ^ (x >> 30)) * kAttemptMix;
    z = (z ^ (z >> 27)) * kFinalMix;
    return z ^ (z >> 31);
}

double candidate_weight(const HomeReference& reference, std::optional<double> energy, std::optional<double> bpm) noexcept {
    const double energy_part = reference.energy && energy ? std::abs(*reference.energy - *energy) : kMissingPart;
    double tempo_part = kMissingPart;
    if (reference.bpm && bpm && *reference.bpm > 0 && *bpm > 0) {
        const double r = *reference.bpm;
        const double c = *bpm;
        // For a reference of 120 and a candidate of 62 the distances are 58, 4 and 89; the
        // smallest wins and the tempo part is 0.04.
        const double distance = std::min({std::abs(r - c), std::abs(r - 2 * c), std::abs(r - c / 2)});
        tempo_part = std::min(distance / 100.0, 1.0);
    }
    return energy_part + tempo_part;
}

}  // namespace larkspin::home_suggestion
