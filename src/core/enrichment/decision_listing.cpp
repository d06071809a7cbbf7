/*
 * Reads stored decisions, counts and credits into plain records. The listings bind their values
 * through rows_of, which collects every row into a vector, while the counts go row by row into
 * counters that status_counts owns. Rows are matched to record fields by column name, so the names
 * and aliases in the statements must agree with the describe functions of the records. The first
 * database error ends a call and is answered as it is.
 */
#include "core/enrichment/decision_listing.hpp"

#include <string_view>

#include "core/db/row.hpp"

namespace larkspin::enrichment::enrichment_store {
namespace {

// The artist text on the album itself wins over the linked artist's name. The LEFT JOIN keeps
// albums without a linked artist in the list, with a null artist if both are missing. Only
// available tracks are counted, so an album whose files are all gone shows 0.
constexpr std::string_view kAlbumDecisions =
    "SELECT m.album_id, m.status, m.score,\n"
    "al.title AS local_title,\n"
    "COALESCE(al.album_artist, ar.name) AS local_artist,\n"
    "(SELECT COUNT(*) FROM track t\n"
    "WHERE t.album_id = al.id AND t.is_available = 1) AS local_tracks,\n"
    "al.year AS local_year,\n"
    "m.release_mbid, m.release_title, m.release_artist, m.release_country,\n"
    "m.release_track_count, m.original_date, m.genres, m.matched_at\n"
    "FROM musicbrainz_album m\n"
    "JOIN album al ON al.id = m.album_id\n"
    "LEFT JOIN artist ar ON ar.id = al.artist_id\n"
    "WHERE m.status = ?\n"
    "ORDER BY m.matched_at DESC, m.album_id\n"
    "LIMIT ?";

// SQLite sorts NULL below every number, so the descending score puts decisions without one last
// among equal evidence.
constexpr std::string_view kArtistDecisions =
    "SELECT m.artist_id, a.name AS local_name, m.status, m.score, m.artist_mbid, m.name,\n"
    "m.disambiguation, m.kind, m.country, m.album_evidence, m.matched_at\n"
    "FROM musicbrainz_artist m JOIN artist a ON a.id = m.artist_id\n"
    "WHERE m.status = ?\n"
    "ORDER BY m.album_evidence DESC, m.score DESC, a.name\n"
    "LIMIT ?";

constexpr std::string_view kAlbumStatusCounts = "SELECT status, COUNT(*) FROM musicbrainz_album GROUP BY status";
constexpr std::string_view kArtistStatusCounts = "SELECT status, COUNT(*) FROM musicbrainz_artist GROUP BY status";

constexpr std::string_view kTrackCredits =
    "SELECT role, name, detail, artist_mbid FROM track_credit\n"
    "WHERE track_id = ? ORDER BY position, role, name";

// The status is written out here instead of bound from status_text, so a change of the stored text
// has to be made here too.
constexpr std::string_view kAppliedArtist =
    "SELECT artist_mbid, name, disambiguation, kind, country, area, begin_date, end_date, genres\n"
    "FROM musicbrainz_artist WHERE artist_id = ? AND status = 'applied'";

// Row decides which columns are read and the values bind to the question marks in order, so their
// order must follow the statement.
template <class Row, class... Values>
tl::expected<std::vector<Row>, DatabaseError> rows_of(db::SqliteConnection& conn, std::string_view sql,
                                                      const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<Row>(**stmt);
}

// One status with its count, by column name; the statements leave the count
// unnamed, so it is called by its expression.
struct StatusCountRow {
    std::string status;
    std::int64_t count = 0;
};
constexpr auto describe(wire::Tag<StatusCountRow>) {
    return wire::record<StatusCountRow>("StatusCountRow", wire::field("status", &StatusCountRow::status),
                                        wire::field("COUNT(*)", &StatusCountRow::count));
}
// A NULL status therefore reads as "" and is counted with no_match instead of failing the count.
constexpr bool null_reads_zero(wire::Tag<StatusCountRow>) { return true; }

// Points into the caller's EnrichmentStats, which must outlive the count.
struct StatusCounters {
    std::int64_t* applied;
    std::int64_t* review;
    std::int64_t* rejected;
    std::int64_t* no_match;
};

// A status without rows yields no group, so its counter is never touched and keeps the 0 it
// started with. With 12 applied and 3 review rows, for example, two counters are set and the other
// two stay 0.
tl::expected<void, DatabaseError> count_by_status(db::SqliteConnection& conn, std::string_view sql,
                                                  const StatusCounters& into) {
    auto stmt = conn.bound(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::each_row<StatusCountRow>(**stmt, [&](StatusCountRow&& row) {
        auto* slot = into.no_match;
        if (row.status == status_text(DecisionStatus::Applied)) slot = into.applied;
        else if (row.status == status_text(DecisionStatus::Review)) slot = into.review;
        else if (row.status == status_text(DecisionStatus::Rejected)) slot = into.rejected;
        *slot = row.count;
    });
}

}  // namespace

// The limit is passed on as given: kDecisionListLimit holds only where the caller applies it, and
// SQLite takes a negative limit as none.
tl::expected<std::vector<AlbumMatchRow>, DatabaseError> album_decisions(db::SqliteConnection& conn,
                                                                       DecisionStatus status, std::int64_t limit) {
    return rows_of<AlbumMatchRow>(conn, kAlbumDecisions, status_text(status), limit);
}

tl::expected<std::vector<ArtistMatchRow>, DatabaseError> artist_decisions(db::SqliteConnection& conn,
                                                                         DecisionStatus status, std::int64_t limit) {
    return rows_of<ArtistMatchRow>(conn, kArtistDecisions, status_text(status), limit);
}

tl::expected<EnrichmentStats, DatabaseError> status_counts(db::SqliteConnection& conn) {
    EnrichmentStats stats;
    // The four pointers have the same type and fill StatusCounters by position, so a swapped pair
    // would still compile and report counts under the wrong status.
    if (auto albums = count_by_status(conn, kAlbumStatusCounts,
                                      {&stats.albums_applied, &stats.albums_review, &stats.albums_rejected,
                                       &stats.albums_no_match});
        !albums)
        return tl::unexpected(albums.error());
    if (auto artists = count_by_status(conn, kArtistStatusCounts,
                                       {&stats.artists_applied, &stats.artists_review, &stats.artists_rejected,
                                        &stats.artists_no_match});
        !artists)
        return tl::unexpected(artists.error());
    return stats;
}

tl::expected<std::vector<TrackCreditRow>, DatabaseError> track_credits(db::SqliteConnection& conn,
                                                                      std::int64_t track_id) {
    return rows_of<TrackCreditRow>(conn, kTrackCredits, track_id);
}

tl::expected<std::optional<MusicBrainzArtistInfo>, DatabaseError> applied_artist(db::SqliteConnection& conn,
                                                                                std::int64_t artist_id) {
    // An artist without a decision and one whose decision is not applied look the same here: no
    // row, answered as an empty optional and not as an error.
    auto rows = rows_of<MusicBrainzArtistInfo>(conn, kAppliedArtist, artist_id);
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::optional<MusicBrainzArtistInfo>{};
    return std::optional<MusicBrainzArtistInfo>(std::move(rows->front()));
}

}  // namespace larkspin::enrichment::enrichment_store
