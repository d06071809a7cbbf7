/*
 * Answers the artists with available tracks through one grouped query whose row limit is clamped
 * before it is bound.
 */
#include "core/repository/plugin_artists.hpp"

#include <algorithm>
#include <string_view>

#include "core/db/row.hpp"

namespace larkspin {
namespace {

// DISTINCT counts a track once even when it credits the artist twice.
constexpr std::string_view kPluginArtists =
    "SELECT a.id AS id, a.name AS name, COUNT(DISTINCT t.id) AS track_count "
    "FROM artist a JOIN track_artist ta ON ta.artist_id = a.id JOIN track t ON t.id = ta.track_id "
    "WHERE t.is_available = 1 "
    "GROUP BY a.id, a.name "
    "ORDER BY track_count DESC, a.canonical_name COLLATE NOCASE ASC "
    "LIMIT ?";

}  // namespace

tl::expected<std::vector<PluginArtistRow>, DatabaseError> plugin_artist_rows(db::SqliteConnection& conn,
                                                                           std::uint32_t limit) {
    // A limit of 2000 binds 500, and 0 binds 0, which yields no rows.
    auto stmt = conn.bound(kPluginArtists, static_cast<std::int64_t>(std::min(limit, kMaxPluginArtists)));
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<PluginArtistRow>(**stmt);
}

}  // namespace larkspin
