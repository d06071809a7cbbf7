#pragma once
// Reading the interface's sort arguments of the track listings. The texts only
// ever select a member of a fixed set: nothing the interface sends reaches SQL.
#include <optional>
#include <string>

#include "core/repository/tracks.hpp"

namespace larkspin::library::browse {

// "asc" or "desc" in any mix of ASCII capitals and small letters (exactly three
// or four bytes); anything else, or nothing, is none (the key's default).
std::optional<SortDirection> parse_direction(const std::optional<std::string>& direction);

// The sort and direction of the plain track list: "title", "artist", "album",
// "duration_ms", "year", "added_at" and "rating", matched exactly; any other key,
// or none, is the default order.
struct TrackSort {
    TrackOrder order = TrackOrder::Default;
    std::optional<SortDirection> direction;
};
TrackSort parse_track_sort(const std::optional<std::string>& order_by, const std::optional<std::string>& direction);

}  // namespace larkspin::library::browse
