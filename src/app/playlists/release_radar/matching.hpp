#pragma once
// Which recent releases the user already owns: the date window, the title key
// that compares release titles with album and track titles, and the owned match.
// Plain functions over values; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/repository/rows.hpp"

namespace larkspin::release_radar {

struct RadarReleaseRef {
    std::string id;
    std::string title;
    std::optional<std::string> primary_type;
    std::int64_t artist_id = 0;
};

using RadarTrack = RadarTrackRow;

struct OwnedRelease {
    std::vector<std::int64_t> track_ids;  // play order, no repeats
    bool by_track_title = false;          // matched through a single's track title
    bool operator==(const OwnedRelease&) const = default;
};

using OwnedMap = std::map<std::string, OwnedRelease>;

// The UTC calendar date ("%Y-%m-%d") of `now_ms` minus `days` whole days.
std::string window_start(std::int64_t now_ms, std::int64_t days);

// "YYYY" -> "YYYY-01-01", "YYYY-MM" -> "YYYY-MM-01"; any other length unchanged.
std::string padded_date(std::string_view date);

// The matching key of a release, album or track title: " - Single" / " - EP"
// suffixes and trailing edition brackets ("(Deluxe Edition)", "[2011 Remaster]")
// dropped, then the name's matching form.
std::string title_key(std::string_view title);

// Releases owned by album title (any type) or, for singles, by track title; only
// owned releases appear. A later release with the same id replaces the earlier.
OwnedMap match_owned_releases(const std::vector<RadarReleaseRef>& releases, const std::vector<RadarTrack>& tracks);

}  // namespace larkspin::release_radar
