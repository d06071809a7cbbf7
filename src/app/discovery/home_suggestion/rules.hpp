#pragma once
// The fixed rules of the home suggestion: which kind is tried first for a day and
// attempt, which candidate of a kind is taken, and how well a track fits the
// energy and tempo of recent listening. Pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>

#include "app/discovery/home_suggestion/records.hpp"

namespace larkspin::home_suggestion {

// Starting at (day + attempt) mod 3, taken non-negative, then the next two.
std::array<SuggestionKind, 3> rotation(std::int64_t day, std::uint32_t attempt) noexcept;

// A SplitMix64 mix of day, attempt and kind; the position taken is this value
// modulo the number of candidates.
std::uint64_t choice_value(std::int64_t day, std::uint32_t attempt, SuggestionKind kind) noexcept;

struct HomeReference {
    std::optional<double> energy;
    std::optional<double> bpm;
};

// Lower is better: |energy difference| (0.5 without both energies) plus the
// tempo distance over 100, capped at 1 and counting half and double tempo as
// near (0.5 without two positive tempos).
double candidate_weight(const HomeReference& reference, std::optional<double> energy, std::optional<double> bpm) noexcept;

}  // namespace larkspin::home_suggestion
