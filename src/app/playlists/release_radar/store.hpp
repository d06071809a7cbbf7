#pragma once
// Reads of the release radar tables of a profile database. Single statements,
// errors returned unchanged (retrying is the caller's business). Blocking: the
// caller's thread, on one connection of the pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/playlists/release_radar/matching.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/repository/rows.hpp"

namespace larkspin::release_radar::store {

using RadarRelease = RadarReleaseRow;

// Releases whose first release date, a year or year-month counting from its first
// day, is on or after `date` ("YYYY-MM-DD"): newest first, then title (NOCASE), then id.
tl::expected<std::vector<RadarRelease>, DatabaseError> releases_since(db::Pool& pool, const std::string& date);

// Available tracks linked to, or on albums of, every artist that has a radar release,
// each with the artist it came through.
tl::expected<std::vector<RadarTrack>, DatabaseError> radar_tracks(db::Pool& pool);

}  // namespace larkspin::release_radar::store
