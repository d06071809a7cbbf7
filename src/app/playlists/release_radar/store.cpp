/*
 * Holds the radar's SQL and the functions that run it against one profile's database. Reads go
 * through read_radar_rows and single-statement writes through run_radar_write, while record_artist
 * groups its writes in a transaction. Retrying a busy database is left to the caller, and the
 * writes can be repeated with the same arguments without adding duplicate rows.
 */
#include "app/playlists/release_radar/store.hpp"

#include <string_view>
#include <utility>

#include "app/playlists/release_radar/records.hpp"
#include "core/base/strings.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::release_radar::store {

namespace {

// The CASE pads a year or a year-month to its first day, as padded_date does, so
// SQL and C++ agree on the day a release counts from.
constexpr std::string_view kReleasesSince =
    "SELECT r.id, r.artist_id, ar.name AS artist_name, r.title,\n"
    "       r.artist_credit, r.first_release_date, r.primary_type,\n"
    "       r.secondary_types, r.cover_hash, r.discovered_at\n"
    "FROM release_radar_release r\n"
    "JOIN artist ar ON ar.id = r.artist_id\n"
    "WHERE (CASE length(r.first_release_date)\n"
    "         WHEN 4 THEN r.first_release_date || '-01-01'\n"
    "         WHEN 7 THEN r.first_release_date || '-01'\n"
    "         ELSE r.first_release_date END) >= ?\n"
    "ORDER BY (CASE length(r.first_release_date)\n"
    "            WHEN 4 THEN r.first_release_date || '-01-01'\n"
    "            WHEN 7 THEN r.first_release_date || '-01'\n"
    "            ELSE r.first_release_date END) DESC,\n"
    "         r.title COLLATE NOCASE ASC, r.id ASC";

// Finds the available tracks of artists with a stored release, by track credit in the first half
// and by album artist in the second. UNION drops equal rows: track 7 credited to artists 1 and 2
// on an album by artist 1 gives (7,1) and (7,2) from the first half and (7,1) from the second, so
// two rows remain if both artists are in the radar. The LEFT JOIN keeps tracks that have no album.
constexpr std::string_view kRadarTracks =
    "WITH radar AS (SELECT DISTINCT artist_id FROM release_radar_release)\n"
    "SELECT t.id AS track_id, ta.artist_id AS artist_id, t.title AS title,\n"
    "       t.album_id AS album_id, al.title AS album_title,\n"
    "       t.disc_number AS disc_number, t.track_number AS track_number\n"
    "FROM track t\n"
    "JOIN track_artist ta ON ta.track_id = t.id\n"
    "LEFT JOIN album al ON al.id = t.album_id\n"
    "WHERE t.is_available = 1\n"
    "  AND ta.artist_id IN (SELECT artist_id FROM radar)\n"
    "UNION\n"
    "SELECT t.id, al.artist_id, t.title, t.album_id, al.title,\n"
    "       t.disc_number, t.track_number\n"
    "FROM track t\n"
    "JOIN album al ON al.id = t.album_id\n"
    "WHERE t.is_available = 1\n"
    "  AND al.artist_id IN (SELECT artist_id FROM radar)\n"
    "ORDER BY 1, 2";

// The same two halves for one artist, with ?1 standing for the id in both, so it is bound once. It
// does not look at stored releases, because an artist id is learnt before the artist's releases
// are written.
constexpr std::string_view kArtistTracks =
    "SELECT t.id AS track_id, ta.artist_id, t.title, t.album_id, al.title AS album_title, t.disc_number,"
    " t.track_number FROM track t JOIN track_artist ta ON ta.track_id = t.id LEFT JOIN album al ON al.id = t.album_id"
    " WHERE t.is_available = 1 AND ta.artist_id = ?1"
    " UNION"
    " SELECT t.id, al.artist_id, t.title, t.album_id, al.title, t.disc_number, t.track_number"
    " FROM track t JOIN album al ON al.id = t.album_id"
    " WHERE t.is_available = 1 AND al.artist_id = ?1"
    " ORDER BY 1, 2";

// Plays count distinct events and liked tracks distinct tracks: one track may
// credit the same artist under two roles.
constexpr std::string_view kArtistsToScan =
    "WITH held AS (SELECT ta.artist_id, COUNT(DISTINCT t.id) AS n FROM track_artist ta"
    " JOIN track t ON t.id = ta.track_id WHERE t.is_available = 1 GROUP BY ta.artist_id),"
    " played AS (SELECT ta.artist_id, COUNT(DISTINCT pe.id) AS n FROM play_event pe"
    " JOIN track_artist ta ON ta.track_id = pe.track_id WHERE pe.played_at >= ? GROUP BY ta.artist_id),"
    " liked AS (SELECT ta.artist_id, COUNT(DISTINCT lt.track_id) AS n FROM liked_track lt"
    " JOIN track_artist ta ON ta.track_id = lt.track_id GROUP BY ta.artist_id)"
    " SELECT ar.id AS artist_id, ar.name, COALESCE(mba.artist_mbid, rra.mbid) AS mbid, rra.checked_at,"
    " held.n + COALESCE(played.n, 0) / 2 + 3 * COALESCE(liked.n, 0) AS weight"
    " FROM held JOIN artist ar ON ar.id = held.artist_id"
    " LEFT JOIN played ON played.artist_id = ar.id"
    " LEFT JOIN liked ON liked.artist_id = ar.id"
    " LEFT JOIN musicbrainz_artist mba ON mba.artist_id = ar.id AND mba.status = 'applied'"
    " LEFT JOIN release_radar_artist rra ON rra.artist_id = ar.id"
    " WHERE ar.name <> ? COLLATE NOCASE AND TRIM(ar.name) <> ''"
    " ORDER BY weight DESC, ar.canonical_name ASC, ar.id ASC LIMIT ?";

// Rows stay and just lose their values. Ids from an applied musicbrainz_artist match live in
// another table and survive the reset.
constexpr std::string_view kResetArtists = "UPDATE release_radar_artist SET checked_at = NULL, mbid = NULL";

// The opposite of the test in kReleasesSince, so a release on the limit day stays. With the limit
// 2024-03-01, a date of 2024-03 pads to 2024-03-01 and is kept, while 2024 pads to 2024-01-01 and
// is deleted.
constexpr std::string_view kPruneBefore =
    "DELETE FROM release_radar_release WHERE (CASE length(first_release_date)"
    " WHEN 4 THEN first_release_date || '-01-01' WHEN 7 THEN first_release_date || '-01'"
    " ELSE first_release_date END) < ?";

// A NULL mbid keeps the id learnt earlier, so a check that learns nothing does not erase it. The
// check time is replaced in either case.
constexpr std::string_view kUpsertRadarArtist =
    "INSERT INTO release_radar_artist (artist_id, mbid, checked_at) VALUES (?, ?, ?)"
    " ON CONFLICT (artist_id) DO UPDATE SET mbid = COALESCE(excluded.mbid, release_radar_artist.mbid),"
    " checked_at = excluded.checked_at";

// On a known id the artist, the discovery time and the cover columns are left alone. A release
// found again therefore keeps its first discovered_at and is not fetched a second time, and one
// shared by two artists stays with the artist that stored it first.
constexpr std::string_view kUpsertRadarRelease =
    "INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, primary_type,"
    " secondary_types, discovered_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (id) DO UPDATE SET title = excluded.title, artist_credit = excluded.artist_credit,"
    " first_release_date = excluded.first_release_date, primary_type = excluded.primary_type,"
    " secondary_types = excluded.secondary_types";

// A release never asked for has a NULL check time and qualifies at once. The newest come first, so
// a scan that stops early has served those.
constexpr std::string_view kReleasesMissingCover =
    "SELECT id FROM release_radar_release WHERE cover_hash IS NULL"
    " AND (cover_checked_at IS NULL OR cover_checked_at < ?) ORDER BY first_release_date DESC, id ASC";

// The check time is written even when the hash is NULL; without it a release that has no cover
// would be asked for on each pass.
constexpr std::string_view kSetCover =
    "UPDATE release_radar_release SET cover_hash = COALESCE(?, cover_hash), cover_checked_at = ? WHERE id = ?";

// A release id by column name: an id of another type fails the read instead of
// being asked for under its bytes and never marked as asked.
struct ReleaseIdRow {
    std::string id;
};
constexpr auto describe(wire::Tag<ReleaseIdRow>) {
    return wire::record<ReleaseIdRow>("ReleaseIdRow", wire::field("id", &ReleaseIdRow::id));
}

// The stored form of a candidate's secondary types: joined with "; ", NULL for none.
std::optional<std::string> joined_types(const std::vector<std::string>& types) {
    if (types.empty()) return std::nullopt;
    return base::join(types, kTypeSeparator);
}

template <class... Values>
tl::expected<void, DatabaseError> run_radar_write(db::Pool& pool, std::string_view sql, const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(sql, values...); });
}

// Rows are read by column name: each statement names its columns as the row's fields.
template <class Row, class... Values>
tl::expected<std::vector<Row>, DatabaseError> read_radar_rows(db::Pool& pool, std::string_view sql,
                                                            const Values&... values) {
    // The rows are read inside the callback, while the connection is held. What leaves it is a
    // vector of finished rows.
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<Row>(**stmt);
    });
}

}  // namespace

// Ranks artists that have at least one available track. The weight is held tracks plus half the
// recent plays plus three times the liked tracks, in whole numbers: 10 held, 5 plays and 2 liked
// give 10 + 2 + 6 = 18. An applied match's id goes before a learnt one. The arguments are bound in
// the order of the placeholders.
tl::expected<std::vector<RadarArtist>, DatabaseError> artists_to_scan(db::Pool& pool, std::int64_t played_since,
                                                                     std::string_view excluded_name,
                                                                     std::int64_t limit) {
    return read_radar_rows<RadarArtist>(pool, kArtistsToScan, played_since, excluded_name, limit);
}

tl::expected<void, DatabaseError> reset_artists(db::Pool& pool) { return run_radar_write(pool, kResetArtists); }

// Dates are compared as text, so the limit must be a full year, month and day.
tl::expected<void, DatabaseError> prune_before(db::Pool& pool, const std::string& date) {
    return run_radar_write(pool, kPruneBefore, date);
}

tl::expected<void, DatabaseError> record_artist(db::Pool& pool, std::int64_t artist_id,
                                                const std::optional<std::string>& mbid,
                                                const std::vector<RadarCandidate>& candidates, std::int64_t now_ms) {
    // The check time and the releases belong together: a check time stored alone would mark the
    // artist as done while its releases are missing. An error returns before the commit, and a
    // repeated call starts again from the first statement.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    if (auto artist = (*tx)->execute(kUpsertRadarArtist, artist_id, mbid, now_ms); !artist) return artist;
    for (const auto& c : candidates) {
        // now_ms serves as the discovery time here and takes effect for new releases alone, as the
        // conflict clause does not update it.
        auto release = (*tx)->execute(kUpsertRadarRelease, c.id, artist_id, c.title, c.artist_credit,
                                      c.first_release_date, c.primary_type, joined_types(c.secondary_types), now_ms);
        if (!release) return release;
    }
    return tx->commit();
}

tl::expected<std::vector<std::string>, DatabaseError> releases_missing_cover(db::Pool& pool,
                                                                            std::int64_t checked_before) {
    auto rows = read_radar_rows<ReleaseIdRow>(pool, kReleasesMissingCover, checked_before);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    std::vector<std::string> ids;
    ids.reserve(rows->size());
    for (auto& row : *rows) ids.push_back(std::move(row.id));
    return ids;
}

tl::expected<void, DatabaseError> set_cover(db::Pool& pool, const std::string& id,
                                            const std::optional<std::string>& hash, std::int64_t now_ms) {
    // The values follow the placeholders in the statement, not the parameter order: hash, time,
    // then id.
    return run_radar_write(pool, kSetCover, hash, now_ms, id);
}

tl::expected<std::vector<RadarRelease>, DatabaseError> releases_since(db::Pool& pool, const std::string& date) {
    return read_radar_rows<RadarRelease>(pool, kReleasesSince, date);
}

tl::expected<std::vector<RadarTrack>, DatabaseError> radar_tracks(db::Pool& pool) {
    return read_radar_rows<RadarTrack>(pool, kRadarTracks);
}

tl::expected<std::vector<RadarTrack>, DatabaseError> artist_tracks(db::Pool& pool, std::int64_t artist_id) {
    return read_radar_rows<RadarTrack>(pool, kArtistTracks, artist_id);
}

}  // namespace larkspin::release_radar::store
