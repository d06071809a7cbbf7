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

namespace larkspin::release_radar::store {

struct RadarRelease {
    std::string id;
    std::int64_t artist_id = 0;
    std::string artist_name;
    std::string title;
    std::string artist_credit;
    std::string first_release_date;
    std::optional<std::string> primary_type;
    std::optional<std::string> secondary_types;
    std::optional<std::string> cover_hash;
    std::int64_t discovered_at = 0;
};

// Releases whose first release date, a year or year-month counting from its first
// day, is on or after `date` ("YYYY-MM-DD"): newest first, then title (NOCASE), then id.
tl::expected<std::vector<RadarRelease>, DatabaseError> releases_since(db::Pool& pool, const std::string& date);

// Available tracks linked to, or on albums of, every artist that has a radar release,
// each with the artist it came through.
tl::expected<std::vector<RadarTrack>, DatabaseError> radar_tracks(db::Pool& pool);

}  // namespace larkspin::release_radar::store
