/*
 * Keeps the decision rows for albums and artists, and reverses what an album decision wrote into
 * the library. A decision row carries flags for what it filled next to the original values; undo
 * reads these first, clears the library fields that still match, then drops the per-track rows and
 * resets the flags. The clear functions drop such flags and records earlier, so that a later undo
 * passes over values that now belong to a user or a file. Statements bind by position, so argument
 * order in each call follows the SQL text. Nothing here opens or rolls back a transaction: after
 * an error, earlier statements of the same call have already run.
 */
#include "core/enrichment/match_store.hpp"

#include <string_view>

#include "core/db/row.hpp"
#include "core/enrichment/changed_rows.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::enrichment::enrichment_store {
namespace {

using scanner::upserts::run_bound;

constexpr std::string_view kDecisionFills =
    "SELECT original_date, original_year, filled_year, filled_release_date, filled_cover"
    " FROM musicbrainz_album WHERE album_id = ?";
// IS compares null with null as equal, where = would give null. With a null original year it
// therefore matches only rows whose year is null already, and the update changes no value.
constexpr std::string_view kAlbumFilledYearUndo = "UPDATE album SET year = NULL WHERE id = ? AND year IS ?";
// The filled year, then the album id.
constexpr std::string_view kTrackFilledYearUndo =
    "UPDATE track SET year = NULL WHERE year IS ? AND id IN"
    " (SELECT track_id FROM musicbrainz_track WHERE album_id = ? AND filled_year = 1)";
constexpr std::string_view kAlbumFilledDateUndo =
    "UPDATE album SET release_date = NULL WHERE id = ? AND release_date IS ?";
// No artwork id is recorded with the decision, so the source text decides: a cover that has since
// come from elsewhere has another artwork_source and stays.
constexpr std::string_view kAlbumFilledCoverUndo =
    "UPDATE album SET artwork_id = NULL, artwork_source = NULL WHERE id = ? AND artwork_source = 'coverartarchive'";
// In this order: the first three find the tracks through the pairings the last
// one deletes.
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
// The flags go to 0 with any status change, so a second undo of the same album does not clear the
// album's year, date or cover again.
constexpr std::string_view kStatusSet =
    "UPDATE musicbrainz_album SET status = ?, matched_at = ?, filled_year = 0, filled_release_date = 0,"
    " filled_cover = 0 WHERE album_id = ?";
constexpr std::string_view kFrontCoverClear = "UPDATE musicbrainz_album SET has_front_cover = 0 WHERE album_id = ?";

// Removes only the record that the genres were filled. The links in track_genre stay, and a later
// undo leaves them alone because it deletes only links that have such a record.
constexpr std::string_view kFilledGenresDelete = "DELETE FROM musicbrainz_filled_genre WHERE track_id = ?";
constexpr std::string_view kFilledTrackYearReset = "UPDATE musicbrainz_track SET filled_year = 0 WHERE track_id = ?";
// The subquery reads the album's present year, so the new year has to be in the album row before
// this runs. If the decision filled 1997 and a user then confirms 1997, the flag drops to 0 and a
// later undo keeps the year. If the album holds another year than the one passed, the flag stays.
constexpr std::string_view kFilledAlbumYearReset =
    "UPDATE musicbrainz_album SET filled_year = 0 WHERE album_id = ?1"
    " AND (SELECT year FROM album WHERE id = ?1) IS ?2";

// The bare `status` is the stored row's and `excluded` is the row that failed to insert. On a
// rejected row the condition is false, so the statement succeeds without touching status or time.
constexpr std::string_view kAlbumNoMatch =
    "INSERT INTO musicbrainz_album (album_id, status, matched_at) VALUES (?1, 'no_match', ?2)"
    " ON CONFLICT (album_id) DO UPDATE SET matched_at = excluded.matched_at WHERE status = 'no_match'";
constexpr std::string_view kArtistNoMatch =
    "INSERT INTO musicbrainz_artist (artist_id, status, matched_at) VALUES (?1, 'no_match', ?2)"
    " ON CONFLICT (artist_id) DO UPDATE SET matched_at = excluded.matched_at WHERE status = 'no_match'";
constexpr std::string_view kArtistForget = "DELETE FROM musicbrainz_artist WHERE artist_id = ?";
// There is no condition on the current status, so an applied decision is rejected as well as one
// in review.
constexpr std::string_view kArtistReject =
    "UPDATE musicbrainz_artist SET status = 'rejected', area = NULL, begin_date = NULL, end_date = NULL,"
    " genres = NULL, matched_at = ? WHERE artist_id = ?";
// The COALESCE columns keep the stored value when the new one is null; area, dates and genres are
// overwritten even by null. The status condition makes a repeated accept harmless: the first call
// sets 'applied', so the second finds no row in review.
constexpr std::string_view kArtistApply =
    "UPDATE musicbrainz_artist SET status = 'applied', name = COALESCE(?, name),"
    " disambiguation = COALESCE(?, disambiguation), kind = COALESCE(?, kind), country = COALESCE(?, country),"
    " area = ?, begin_date = ?, end_date = ?, genres = ?, matched_at = ?"
    " WHERE artist_id = ? AND status = 'review' AND artist_mbid = ?";

// What a decision filled, by column name: a value of another type fails the undo
// instead of clearing a year of 0 or keeping a fill it cannot read. A fill flag
// counts when it is 1.
struct DecisionFills {
    std::optional<std::string> original_date;
    std::optional<std::int64_t> original_year;
    std::int64_t filled_year = 0;
    std::int64_t filled_release_date = 0;
    std::int64_t filled_cover = 0;
};
constexpr auto describe(wire::Tag<DecisionFills>) {
    using R = DecisionFills;
    // The names here have to equal the column names selected by kDecisionFills; rename them
    // together.
    return wire::record<R>("DecisionFills", wire::field("original_date", &R::original_date),
                           wire::field("original_year", &R::original_year),
                           wire::field("filled_year", &R::filled_year),
                           wire::field("filled_release_date", &R::filled_release_date),
                           wire::field("filled_cover", &R::filled_cover));
}

// Three outcomes: an error, an empty optional when the album has no decision row, or the row's
// fills.
tl::expected<std::optional<DecisionFills>, DatabaseError> decision_fills(db::SqliteConnection& conn,
                                                                         std::int64_t album_id) {
    auto stmt = conn.bound(kDecisionFills, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::first_row<DecisionFills>(**stmt);
}

}  // namespace

// Reads the fills before writing anything, because the final status change zeroes the flags that
// say what to undo. The decision row itself survives as rejected, with its release details still
// in place.
tl::expected<void, DatabaseError> undo_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                   std::int64_t now_ms) {
    auto fills = decision_fills(conn, album_id);
    if (!fills) return tl::unexpected(fills.error());
    // The outer check was for a failed query; this one is for an album without a decision, which
    // counts as success.
    if (!*fills) return {};
    const auto& f = **fills;
    if (f.filled_year == 1) {
        if (auto r = run_bound(conn, kAlbumFilledYearUndo, album_id, f.original_year); !r) return r;
    }
    // Runs whatever the album's own flag says, since each track has its own filled_year. An album
    // may have had its year already while some of its tracks were filled. It has to come before
    // clear_album_track_rows, which deletes the musicbrainz_track rows this statement finds the
    // tracks by.
    if (auto r = run_bound(conn, kTrackFilledYearUndo, f.original_year, album_id); !r) return r;
    if (f.filled_release_date == 1) {
        if (auto r = run_bound(conn, kAlbumFilledDateUndo, album_id, f.original_date); !r) return r;
    }
    if (f.filled_cover == 1) {
        if (auto r = run_bound(conn, kAlbumFilledCoverUndo, album_id); !r) return r;
    }
    if (auto r = clear_album_track_rows(conn, album_id); !r) return r;
    // The row count is dropped, as this function answers only success or error; hence the error is
    // rewrapped.
    if (auto r = set_album_status(conn, album_id, now_ms, DecisionStatus::Rejected); !r)
        return tl::unexpected(r.error());
    return {};
}

tl::expected<void, DatabaseError> forget_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                     std::int64_t now_ms) {
    // Undo has to come first: the decision row holds the flags and original values it works from.
    // If it fails, the row is kept. The rejected status it writes is short-lived, since the row is
    // deleted next.
    if (auto undone = undo_album_match(conn, album_id, now_ms); !undone) return undone;
    return run_bound(conn, kDecisionDelete, album_id);
}

tl::expected<std::int64_t, DatabaseError> reject_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                             std::int64_t now_ms) {
    // This also zeroes the fill flags, so on an applied decision the record of its album fills
    // would be lost while the values stay. Use undo_album_match there.
    return set_album_status(conn, album_id, now_ms, DecisionStatus::Rejected);
}

tl::expected<std::int64_t, DatabaseError> set_album_status(db::SqliteConnection& conn, std::int64_t album_id,
                                                           std::int64_t now_ms, DecisionStatus status) {
    return changed_rows(conn, kStatusSet, status_text(status), now_ms, album_id);
}

tl::expected<void, DatabaseError> clear_album_track_rows(db::SqliteConnection& conn, std::int64_t album_id) {
    // Every statement takes the album id as its single parameter, which lets one loop run them
    // all; a new entry has to keep to that. The credit delete removes all credits of the paired
    // tracks.
    for (const auto sql : kDecisionTrackRowDeletes)
        if (auto r = run_bound(conn, sql, album_id); !r) return r;
    return {};
}

tl::expected<std::int64_t, DatabaseError> clear_front_cover_flag(db::SqliteConnection& conn, std::int64_t album_id) {
    return changed_rows(conn, kFrontCoverClear, album_id);
}

tl::expected<void, DatabaseError> clear_filled_album_year(db::SqliteConnection& conn,
                                                          std::span<const std::int64_t> album_ids, std::int64_t year) {
    // An empty list writes nothing. The first failure stops the loop, with the earlier albums
    // already updated.
    for (const auto album : album_ids)
        if (auto r = run_bound(conn, kFilledAlbumYearReset, album, year); !r) return r;
    return {};
}

tl::expected<void, DatabaseError> clear_filled_track_fields(db::SqliteConnection& conn, std::int64_t track_id,
                                                            bool genres, bool year) {
    // The two flags are independent; with both false nothing is written and the call succeeds.
    if (genres) {
        if (auto r = run_bound(conn, kFilledGenresDelete, track_id); !r) return r;
    }
    if (year) return run_bound(conn, kFilledTrackYearReset, track_id);
    return {};
}

tl::expected<void, DatabaseError> mark_album_no_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                      std::int64_t now_ms) {
    // Success does not tell whether a row was written: a decision with another status is left
    // alone without an error.
    return run_bound(conn, kAlbumNoMatch, album_id, now_ms);
}

tl::expected<void, DatabaseError> mark_artist_no_match(db::SqliteConnection& conn, std::int64_t artist_id,
                                                       std::int64_t now_ms) {
    return run_bound(conn, kArtistNoMatch, artist_id, now_ms);
}

tl::expected<std::int64_t, DatabaseError> forget_artist_match(db::SqliteConnection& conn, std::int64_t artist_id) {
    return changed_rows(conn, kArtistForget, artist_id);
}

tl::expected<std::int64_t, DatabaseError> reject_artist_match(db::SqliteConnection& conn, std::int64_t artist_id,
                                                              std::int64_t now_ms) {
    return changed_rows(conn, kArtistReject, now_ms, artist_id);
}

tl::expected<bool, DatabaseError> apply_artist_match(db::SqliteConnection& conn, std::int64_t artist_id,
                                                     const MusicBrainzArtistInfo& info, std::int64_t now_ms) {
    // Eleven values for eleven placeholders, in the order of the SQL: the details, the time, then
    // the two keys of the WHERE clause.
    auto changed = changed_rows(conn, kArtistApply, info.name, info.disambiguation, info.kind, info.country,
                                info.area, info.begin_date, info.end_date, info.genres, now_ms, artist_id,
                                info.artist_mbid);
    if (!changed) return tl::unexpected(changed.error());
    // False is no failure: the artist has no decision, it is no longer in review, or it proposes
    // another artist_mbid.
    return *changed > 0;
}

}  // namespace larkspin::enrichment::enrichment_store
