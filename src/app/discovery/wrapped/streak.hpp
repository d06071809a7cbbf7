#pragma once
// The longest run of consecutive calendar days among sorted "%Y-%m-%d" dates.
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/wrapped/wrapped_records.hpp"

namespace larkspin::discovery::wrapped {

// Texts that are not such dates are skipped without breaking a run; of equal
// runs the earliest wins; none without a readable date.
std::optional<ListeningStreak> longest_streak(const std::vector<std::optional<std::string>>& days);

}  // namespace larkspin::discovery::wrapped
