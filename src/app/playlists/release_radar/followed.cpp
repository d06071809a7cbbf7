/*
 * Applies the shared follow limits to the artist query and decides who is due; an answer exactly
 * 20 hours old is not yet due.
 */
#include "app/playlists/release_radar/followed.hpp"

namespace larkspin::release_radar {

tl::expected<std::vector<store::RadarArtist>, DatabaseError> followed_artists(db::Pool& pool, std::int64_t now_ms) {
    return store::artists_to_scan(pool, now_ms - kPlayWindowMs, kUnfollowedName, kFollowedArtists);
}

bool is_due(const store::RadarArtist& artist, std::int64_t now_ms) noexcept {
    return !artist.checked_at || *artist.checked_at < now_ms - kDueAfterMs;
}

}  // namespace larkspin::release_radar
