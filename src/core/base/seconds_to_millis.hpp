#pragma once
// Durations that services give in whole seconds, as the milliseconds the program
// stores.
#include <cstdint>
#include <limits>
#include <optional>

namespace larkspin::base {

// s × 1000 for a positive s (saturating at the largest value, far beyond any real
// duration); none for none, 0 or a negative value.
constexpr std::optional<std::int64_t> seconds_to_millis(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds <= 0) return std::nullopt;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    return *seconds > kLimit ? std::numeric_limits<std::int64_t>::max() : *seconds * 1000;
}

}  // namespace larkspin::base
