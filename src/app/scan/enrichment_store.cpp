/*
 * Keeps the record of what online enrichment filled in consistent with the tracks and albums
 * themselves. The two clear functions drop only the markers and leave the values, which from then
 * on count as the file's own. forget_album_match() goes the other way: it reads the album's
 * decision, takes back the values still marked as filled, and deletes the pairings and the
 * decision last, because the earlier statements find their rows through them.
 */
#include "app/scan/enrichment_store.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scan::enrichment_store {
namespace {

// Only the markers go; the rows of track_genre stay. forget_album_match() finds filled genres
// through these markers, so a genre cleared here survives a later undo.
constexpr std::string_view kFilledGenresDelete = "DELETE FROM musicbrainz_filled_genre WHERE track_id = ?";
// With the marker at 0, kTrackFilledYearUndo passes the track by and its year stays.
constexpr std::string_view kFilledTrackYearReset = "UPDATE musicbrainz_track SET filled_year = 0 WHERE track_id = ?";
constexpr std::string_view kFilledAlbumYearReset =
    "UPDATE musicbrainz_album SET filled_year = 0 WHERE album_id = ?1"
    " AND (SELECT year FROM album WHERE id = ?1) IS ?2";

// decision_fills() reads these columns by index, so their order must change in both places
// together.
constexpr std::string_view kDecisionFills =
    "SELECT original_date, original_year, filled_year, filled_release_date, filled_cover"
    " FROM musicbrainz_album WHERE album_id = ?";
// If the decision filled 1999 and the album now says 2001, no row matches and 2001 stays.
constexpr std::string_view kAlbumFilledYearUndo = "UPDATE album SET year = NULL WHERE id = ?1 AND year IS ?2";
constexpr std::string_view kTrackFilledYearUndo =
    "UPDATE track SET year = NULL WHERE year IS ?2 AND id IN"
    " (SELECT track_id FROM musicbrainz_track WHERE album_id = ?1 AND filled_year = 1)";
constexpr std::string_view kAlbumFilledDateUndo =
    "UPDATE album SET release_date = NULL WHERE id = ?1 AND release_date IS ?2";
// No value is compared here; the artwork source alone tells a filled cover from one set since.
constexpr std::string_view kAlbumFilledCoverUndo =
    "UPDATE album SET artwork_id = NULL, artwork_source = NULL WHERE id = ? AND artwork_source = 'coverartarchive'";
// The decision's track rows, in this order: the first three find the tracks
// through the pairings the last one deletes.
constexpr std::string_view kDecisionTrackRowDeletes[] = {
    "DELETE FROM track_genre WHERE EXISTS (SELECT 1 FROM musicbrainz_filled_genre g JOIN musicbrainz_track m"
    " ON m.track_id = g.track_id WHERE m.album_id = ?1 AND g.track_id = track_genre.track_id"
    " AND g.genre_id = track_genre.genre_id)",
    "DELETE FROM musicbrainz_filled_genre WHERE track_id IN"
    " (SELECT track_id FROM musicbrainz_track WHERE album_id = ?1)",
    "DELETE FROM track_credit WHERE track_id IN (SELECT track_id FROM musicbrainz_track WHERE album_id = ?1)",
    "DELETE FROM musicbrainz_track WHERE album_id = ?",
};
constexpr std::string_view kDecisionDelete = "DELETE FROM musicbrainz_album WHERE album_id = ?";

// The original_ fields hold the decision's values; the flags say whether each was written to the
// album. A value can be present without having been filled.
struct DecisionFills {
    std::optional<std::string> original_date;
    std::optional<std::int64_t> original_year;
    bool year = false;
    bool release_date = false;
    bool cover = false;
};

// The outer result carries a database error, the inner optional an album without a decision.
tl::expected<std::optional<DecisionFills>, DatabaseError> decision_fills(db::SqliteConnection& conn,
                                                                         std::int64_t album_id) {
    auto stmt = conn.bound(kDecisionFills, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<DecisionFills>{};
    auto& s = **stmt;
    DecisionFills fills;
    fills.original_date = s.column_text(0);
    // A NULL year stays empty, so the undo compares with NULL and not with a number.
    if (!s.column_is_null(1)) fills.original_year = s.column_int64(1);
    fills.year = s.column_int64(2) == 1;
    fills.release_date = s.column_int64(3) == 1;
    fills.cover = s.column_int64(4) == 1;
    return std::optional<DecisionFills>(std::move(fills));
}

// Takes back what the decision filled; the years and date only where they still
// hold the decision's value, so a later edit by the user or a file stays.
tl::expected<void, DatabaseError> undo_decision_fills(db::SqliteConnection& conn, std::int64_t album_id,
                                                      const DecisionFills& fills) {
    if (fills.year) {
        if (auto r = scanner::upserts::run_bound(conn, kAlbumFilledYearUndo, album_id, fills.original_year); !r)
            return r;
    }
    // Runs whatever fills.year says, since each track's pairing carries its own marker: a track
    // may have been filled while its album had a year already. It has to come before the loop
    // below, which deletes those pairings.
    if (auto r = scanner::upserts::run_bound(conn, kTrackFilledYearUndo, album_id, fills.original_year); !r) return r;
    if (fills.release_date) {
        if (auto r = scanner::upserts::run_bound(conn, kAlbumFilledDateUndo, album_id, fills.original_date); !r)
            return r;
    }
    if (fills.cover) {
        if (auto r = scanner::upserts::run_bound(conn, kAlbumFilledCoverUndo, album_id); !r) return r;
    }
    // The order of the array is the order of execution, and the first error leaves the remaining
    // deletes undone.
    for (const auto sql : kDecisionTrackRowDeletes)
        if (auto r = scanner::upserts::run_bound(conn, sql, album_id); !r) return r;
    return {};
}

}  // namespace

// The fills are read first because the final delete removes the only record of them. An error on
// the way returns before that delete, and the caller's transaction has to undo the steps already
// made.
tl::expected<void, DatabaseError> forget_album_match(db::SqliteConnection& conn, std::int64_t album_id) {
    auto fills = decision_fills(conn, album_id);
    if (!fills) return tl::unexpected(fills.error());
    if (!*fills) return {};
    if (auto undone = undo_decision_fills(conn, album_id, **fills); !undone) return undone;
    return scanner::upserts::run_bound(conn, kDecisionDelete, album_id);
}

tl::expected<void, DatabaseError> clear_filled_track_fields(std::int64_t track_id, db::SqliteConnection& conn,
                                                            bool genres, bool year) {
    if (genres) {
        if (auto r = scanner::upserts::run_bound(conn, kFilledGenresDelete, track_id); !r) return r;
    }
    if (year) return scanner::upserts::run_bound(conn, kFilledTrackYearReset, track_id);
    return {};
}

// An album whose year differs from the given one keeps its marker, as its value did not come from
// this file. An empty list writes nothing.
tl::expected<void, DatabaseError> clear_filled_album_year(std::span<const std::int64_t> album_ids,
                                                          db::SqliteConnection& conn, std::int64_t year) {
    for (const auto album : album_ids) {
        if (auto r = scanner::upserts::run_bound(conn, kFilledAlbumYearReset, album, year); !r) return r;
    }
    return {};
}

}  // namespace larkspin::scan::enrichment_store
