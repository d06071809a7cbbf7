#pragma once
// The home screen's daily suggestion: a pinned suggestion while its track is
// available, else the first kind in the day's rotation that has a candidate,
// the candidate chosen by day and attempt, so the same request over the same
// data answers the same. Only reads. Blocking.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/discovery/home_suggestion/records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::home_suggestion {

// None when no kind has a candidate.
tl::expected<std::optional<HomeSuggestion>, AppError> get_home_suggestion(const AppState& state, std::int64_t day,
                                                                          std::uint32_t attempt,
                                                                          const std::optional<PinnedSuggestion>& pinned);

}  // namespace larkspin::home_suggestion
