#pragma once
// The plain track lists of the active profile: every available track (of one
// library or artist) in a chosen order, the liked tracks and the liked ids.
// Read only, no write lock; each holds the profile lease until it returns.
// Blocking (statements and thumbnail checks): call on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tracks/track_page.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library {

// Tracks whose album belongs to `artist_id` and tracks that credit that artist;
// no library or artist: every available track. Unknown ids give an empty page.
// The answer is the TrackPage's JSON text, written while the rows are read.
tl::expected<wire::RawJson, AppError> list_tracks(const AppState& state, std::optional<std::int64_t> library_id,
                                                  const std::optional<std::string>& order_by,
                                                  const std::optional<std::string>& direction,
                                                  std::optional<std::int64_t> artist_id);

// Available liked tracks, most recently liked first.
tl::expected<TrackPage, AppError> list_liked_tracks(const AppState& state);

// Every liked track id, available or not, most recently liked first.
tl::expected<std::vector<std::int64_t>, AppError> list_liked_track_ids(const AppState& state);

}  // namespace larkspin::library
