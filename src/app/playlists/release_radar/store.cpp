#include "app/playlists/release_radar/store.hpp"

#include <string_view>
#include <utility>

#include "core/db/row.hpp"

namespace larkspin::release_radar::store {

namespace {

// The CASE pads a year or a year-month to its first day, as padded_date does, so
// SQL and C++ agree on the day a release counts from.
constexpr std::string_view kReleasesSince =
    "SELECT r.id, r.artist_id, a.name AS artist_name, r.title, r.artist_credit, r.first_release_date, r.primary_type,"
    " r.secondary_types, r.cover_hash, r.discovered_at FROM release_radar_release r JOIN artist a ON a.id = r.artist_id"
    " WHERE (CASE length(r.first_release_date) WHEN 4 THEN r.first_release_date || '-01-01'"
    " WHEN 7 THEN r.first_release_date || '-01' ELSE r.first_release_date END) >= ?"
    " ORDER BY (CASE length(r.first_release_date) WHEN 4 THEN r.first_release_date || '-01-01'"
    " WHEN 7 THEN r.first_release_date || '-01' ELSE r.first_release_date END) DESC,"
    " r.title COLLATE NOCASE ASC, r.id ASC";

constexpr std::string_view kRadarTracks =
    "SELECT t.id AS track_id, ta.artist_id, t.title, t.album_id, al.title AS album_title, t.disc_number,"
    " t.track_number FROM track t JOIN track_artist ta ON ta.track_id = t.id LEFT JOIN album al ON al.id = t.album_id"
    " WHERE t.is_available = 1 AND ta.artist_id IN (SELECT artist_id FROM release_radar_release)"
    " UNION"
    " SELECT t.id, al.artist_id, t.title, t.album_id, al.title, t.disc_number, t.track_number"
    " FROM track t JOIN album al ON al.id = t.album_id"
    " WHERE t.is_available = 1 AND al.artist_id IN (SELECT artist_id FROM release_radar_release)"
    " ORDER BY 1, 2";

// Rows are read by column name: each statement names its columns as the row's fields.
template <class Row, class... Values>
tl::expected<std::vector<Row>, DatabaseError> read_radar_rows(db::Pool& pool, std::string_view sql,
                                                            const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<Row>(**stmt);
    });
}

}  // namespace

tl::expected<std::vector<RadarRelease>, DatabaseError> releases_since(db::Pool& pool, const std::string& date) {
    return read_radar_rows<RadarRelease>(pool, kReleasesSince, date);
}

tl::expected<std::vector<RadarTrack>, DatabaseError> radar_tracks(db::Pool& pool) {
    return read_radar_rows<RadarTrack>(pool, kRadarTracks);
}

}  // namespace larkspin::release_radar::store
