#pragma once
// The ranking statements shared by the statistics screen and the yearly
// review: the select lists and joins, completed by each caller's play filter
// and its LIMIT parameter.
#include <string>
#include <string_view>

namespace larkspin::discovery::stats {

// The play filter of a sliding period (?1 the start, NULL for all history).
inline constexpr std::string_view kPeriodFilter = "(?1 IS NULL OR pe.played_at >= ?1)";
// The play filter of a calendar year ([?1, ?2)).
inline constexpr std::string_view kWindowFilter = "pe.played_at >= ?1 AND pe.played_at < ?2";

// The credited artists' names of track t, in credit order.
inline constexpr std::string_view kCreditedNamesSql =
    "(SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar2.name AS name FROM track_artist ta2"
    " JOIN artist ar2 ON ar2.id = ta2.artist_id WHERE ta2.track_id = t.id ORDER BY ta2.position))";

// Each statement filtered by `filter` and limited by the parameter `limit`.
std::string top_tracks_sql(std::string_view filter, std::string_view limit);
std::string top_albums_sql(std::string_view filter, std::string_view limit);
// With the artist's own artwork (the statistics screen) or without it (the
// review, which shows only the metadata pictures).
std::string top_artists_sql(std::string_view filter, std::string_view limit, bool with_own_artwork);

}  // namespace larkspin::discovery::stats
