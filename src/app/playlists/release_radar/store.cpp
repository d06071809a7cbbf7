#include "app/playlists/release_radar/store.hpp"

#include <string_view>
#include <utility>

#include "app/playlists/mixes/mix_query.hpp"

namespace larkspin::release_radar::store {

namespace {

// The CASE pads a year or a year-month to its first day, as padded_date does, so
// SQL and C++ agree on the day a release counts from.
constexpr std::string_view kReleasesSince =
    "SELECT r.id, r.artist_id, a.name, r.title, r.artist_credit, r.first_release_date, r.primary_type,"
    " r.secondary_types, r.cover_hash, r.discovered_at FROM release_radar_release r JOIN artist a ON a.id = r.artist_id"
    " WHERE (CASE length(r.first_release_date) WHEN 4 THEN r.first_release_date || '-01-01'"
    " WHEN 7 THEN r.first_release_date || '-01' ELSE r.first_release_date END) >= ?"
    " ORDER BY (CASE length(r.first_release_date) WHEN 4 THEN r.first_release_date || '-01-01'"
    " WHEN 7 THEN r.first_release_date || '-01' ELSE r.first_release_date END) DESC,"
    " r.title COLLATE NOCASE ASC, r.id ASC";

constexpr std::string_view kRadarTracks =
    "SELECT t.id, ta.artist_id, t.title, t.album_id, al.title, t.disc_number, t.track_number"
    " FROM track t JOIN track_artist ta ON ta.track_id = t.id LEFT JOIN album al ON al.id = t.album_id"
    " WHERE t.is_available = 1 AND ta.artist_id IN (SELECT artist_id FROM release_radar_release)"
    " UNION"
    " SELECT t.id, al.artist_id, t.title, t.album_id, al.title, t.disc_number, t.track_number"
    " FROM track t JOIN album al ON al.id = t.album_id"
    " WHERE t.is_available = 1 AND al.artist_id IN (SELECT artist_id FROM release_radar_release)"
    " ORDER BY 1, 2";

std::optional<std::string> radar_optional_text(db::SqliteStatement& row, int column) { return row.column_text(column); }
std::string radar_text(db::SqliteStatement& row, int column) { return row.column_text(column).value_or(std::string()); }

}  // namespace

tl::expected<std::vector<RadarRelease>, DatabaseError> releases_since(db::Pool& pool, const std::string& date) {
    std::vector<RadarRelease> rows;
    auto read = pool.with_connection([&](db::SqliteConnection& conn) {
        return mixes::for_each_row(conn, kReleasesSince, {date}, [&](db::SqliteStatement& row) {
            rows.push_back(RadarRelease{radar_text(row, 0), row.column_int64(1), radar_text(row, 2), radar_text(row, 3),
                                        radar_text(row, 4), radar_text(row, 5), radar_optional_text(row, 6),
                                        radar_optional_text(row, 7), radar_optional_text(row, 8), row.column_int64(9)});
        });
    });
    if (!read) return tl::unexpected(std::move(read.error()));
    return rows;
}

tl::expected<std::vector<RadarTrack>, DatabaseError> radar_tracks(db::Pool& pool) {
    std::vector<RadarTrack> rows;
    auto read = pool.with_connection([&](db::SqliteConnection& conn) {
        return mixes::for_each_row(conn, kRadarTracks, {}, [&](db::SqliteStatement& row) {
            rows.push_back(RadarTrack{row.column_int64(0), row.column_int64(1), radar_text(row, 2),
                                      mixes::optional_int(row, 3), radar_optional_text(row, 4), mixes::optional_int(row, 5),
                                      mixes::optional_int(row, 6)});
        });
    });
    if (!read) return tl::unexpected(std::move(read.error()));
    return rows;
}

}  // namespace larkspin::release_radar::store
