#pragma once
// Whom the release radar follows: the library's leading artists by what the user
// holds, plays and likes, and which of them are due for a new look. The scan asks
// about the due ones; the release list counts them. Blocking (one statement).
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/playlists/release_radar/store.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::release_radar {

inline constexpr std::int64_t kFollowedArtists = 100;
// Plays of the last 90 days weigh an artist.
inline constexpr std::int64_t kPlayWindowMs = 7'776'000'000;
// A compilation credit, not an artist whose releases anyone follows.
inline constexpr std::string_view kUnfollowedName = "Various Artists";
// An artist is asked about again 20 hours after its last answer.
inline constexpr std::int64_t kDueAfterMs = 72'000'000;

// The followed artists at `now_ms`, heaviest first.
tl::expected<std::vector<store::RadarArtist>, DatabaseError> followed_artists(db::Pool& pool, std::int64_t now_ms);

// Never checked, or last checked more than 20 hours before `now_ms`.
bool is_due(const store::RadarArtist& artist, std::int64_t now_ms) noexcept;

}  // namespace larkspin::release_radar
