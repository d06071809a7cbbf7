#pragma once
// The two track searches of the active profile: the search box (at most 50
// tracks by relevance) and the advanced filters (at most 200). Both answer the
// detail form. Read only, no write lock. Blocking: call on the blocking pool.
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/search/search_filters.hpp"
#include "core/artwork/track_paths.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

inline constexpr std::int64_t kQuickSearchLimit = 50;

// A text without terms (empty, blanks, double quotes) answers an empty list
// before the profile is looked at.
tl::expected<std::vector<TrackView>, AppError> search_tracks(const AppState& state, const std::string& query);

tl::expected<std::vector<TrackView>, AppError> search_tracks_advanced(const AppState& state,
                                                                             const SearchFilters& filters);

}  // namespace larkspin::library
