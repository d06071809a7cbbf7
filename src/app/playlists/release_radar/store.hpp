#pragma once
// The statements of the release radar tables of a profile database. Each is one
// statement (record_artist one transaction), errors returned unchanged:
// retrying, checking the active profile and deciding what to store are the
// callers' business. Blocking: the caller's thread, on one connection of the pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/playlists/release_radar/matching.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/repository/rows.hpp"

namespace larkspin::release_radar::store {

using RadarRelease = RadarReleaseRow;
using RadarArtist = RadarArtistRow;

// Artists with available tracks, weighted held + plays since `played_since` / 2
// + 3 x liked; `excluded_name` (NOCASE) and blank names left out; heaviest
// first, then canonical name, then id; at most `limit`. `mbid` is the id
// accepted through the enrichment engine, else the one the radar learnt.
tl::expected<std::vector<RadarArtist>, DatabaseError> artists_to_scan(db::Pool& pool, std::int64_t played_since,
                                                                     std::string_view excluded_name,
                                                                     std::int64_t limit);

// Forgets every artist's checked time and learnt id: all become due.
tl::expected<void, DatabaseError> reset_artists(db::Pool& pool);

// Deletes the releases whose padded first release date sorts before `date`.
tl::expected<void, DatabaseError> prune_before(db::Pool& pool, const std::string& date);

// In one transaction: the artist checked at `now_ms` (a new id replaces the
// stored one, none keeps it), then every candidate inserted, or for a known id
// its title, credit, date and types overwritten (its artist, discovery time and
// cover columns stay).
tl::expected<void, DatabaseError> record_artist(db::Pool& pool, std::int64_t artist_id,
                                                const std::optional<std::string>& mbid,
                                                const std::vector<RadarCandidate>& candidates, std::int64_t now_ms);

// Ids of releases without a cover that were never asked for one, or last before
// `checked_before`: newest stored date first, then id.
tl::expected<std::vector<std::string>, DatabaseError> releases_missing_cover(db::Pool& pool,
                                                                            std::int64_t checked_before);

// Marks the cover asked for at `now_ms`; a hash is stored, none keeps the stored one.
tl::expected<void, DatabaseError> set_cover(db::Pool& pool, const std::string& id,
                                            const std::optional<std::string>& hash, std::int64_t now_ms);

// Releases whose first release date, a year or year-month counting from its first
// day, is on or after `date` ("YYYY-MM-DD"): newest first, then title (NOCASE), then id.
tl::expected<std::vector<RadarRelease>, DatabaseError> releases_since(db::Pool& pool, const std::string& date);

// Available tracks linked to, or on albums of, every artist that has a radar release,
// each with the artist it came through.
tl::expected<std::vector<RadarTrack>, DatabaseError> radar_tracks(db::Pool& pool);

// The same for one artist: its linked tracks and the tracks of its albums.
tl::expected<std::vector<RadarTrack>, DatabaseError> artist_tracks(db::Pool& pool, std::int64_t artist_id);

}  // namespace larkspin::release_radar::store
