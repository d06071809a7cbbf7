/*
 * Stores match decisions for albums and artists in SQLite and fills empty library fields from
 * applied ones. store_album_match leads the way: save_album_match reverses an earlier applied
 * decision, rewrites the decision row and, for an applied status, writes the track pairings before
 * apply_album_fills reads decision and pairings back from the tables. Artist proposals follow once
 * the album is stored. The year, date and genre fills touch only library rows that lack a value,
 * and marks beside the decision record what was filled. The first failing statement ends the work
 * with its error, after earlier statements have already run.
 */
#include "core/enrichment/album_store.hpp"

#include "core/db/row.hpp"
#include "core/enrichment/changed_rows.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/text/name_match.hpp"
#include "core/scanner/upserts/genres.hpp"
#include "core/scanner/upserts/row_id.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::enrichment {
namespace {

using scanner::upserts::run_bound;

constexpr std::string_view kCurrentStatus = "SELECT status FROM musicbrainz_album WHERE album_id = ?";
// The three filled flags start at 0 on insert and return to 0 on conflict, because a new decision
// has filled nothing yet. The bound values in save_album_match must follow the order of the
// placeholders, which skip those flags.
constexpr std::string_view kDecisionUpsert =
    "INSERT INTO musicbrainz_album (album_id, status, score, release_mbid, release_group_mbid, release_title,"
    " release_artist, release_country, release_track_count, original_date, original_year, genres, has_front_cover,"
    " filled_year, filled_release_date, filled_cover, matched_at)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?)"
    " ON CONFLICT (album_id) DO UPDATE SET status = excluded.status, score = excluded.score,"
    " release_mbid = excluded.release_mbid, release_group_mbid = excluded.release_group_mbid,"
    " release_title = excluded.release_title, release_artist = excluded.release_artist,"
    " release_country = excluded.release_country, release_track_count = excluded.release_track_count,"
    " original_date = excluded.original_date, original_year = excluded.original_year, genres = excluded.genres,"
    " has_front_cover = excluded.has_front_cover, filled_year = 0, filled_release_date = 0, filled_cover = 0,"
    " matched_at = excluded.matched_at";
// The conflict key is the track alone, so a track has one pairing at a time, and pairing it under
// another album moves the row there. The year mark is cleared with it.
constexpr std::string_view kPairingUpsert =
    "INSERT INTO musicbrainz_track (track_id, album_id, recording_mbid, score) VALUES (?, ?, ?, ?)"
    " ON CONFLICT (track_id) DO UPDATE SET album_id = excluded.album_id, recording_mbid = excluded.recording_mbid,"
    " score = excluded.score, filled_year = 0";
constexpr std::string_view kCreditInsert =
    "INSERT OR IGNORE INTO track_credit (track_id, role, name, detail, artist_mbid, position)"
    " VALUES (?, ?, ?, ?, ?, ?)";

// The status filter means a decision still in review yields no row and so cannot fill anything.
constexpr std::string_view kAppliedDecision =
    "SELECT original_date, original_year, genres FROM musicbrainz_album WHERE album_id = ? AND status = 'applied'";
// The IS NULL test protects a year the library already has, and it also makes the changed-row
// count tell whether this statement filled it.
constexpr std::string_view kAlbumYearFill = "UPDATE album SET year = ? WHERE id = ? AND year IS NULL";
// Marks the pairings whose tracks the next statement will give a year. It finds them by their
// missing year, so it has to run before kTrackYearFill; afterwards it would find none.
constexpr std::string_view kTrackYearMark =
    "UPDATE musicbrainz_track SET filled_year = 1 WHERE album_id = ?1 AND track_id IN"
    " (SELECT id FROM track WHERE album_id = ?2 AND year IS NULL)";
constexpr std::string_view kTrackYearFill =
    "UPDATE track SET year = ?1 WHERE album_id = ?2 AND year IS NULL AND id IN"
    " (SELECT track_id FROM musicbrainz_track WHERE album_id = ?3)";
constexpr std::string_view kReleaseDateFill = "UPDATE album SET release_date = ? WHERE id = ? AND release_date IS NULL";
// OR keeps a flag set by an earlier fill: a later run that fills only the release date passes 0
// for the year and leaves filled_year as it was.
constexpr std::string_view kFilledFlags =
    "UPDATE musicbrainz_album SET filled_year = filled_year OR ?, filled_release_date = filled_release_date OR ?"
    " WHERE album_id = ?";
// The join on album_id leaves out a track that has since moved to another album although its
// pairing still names this one.
constexpr std::string_view kGenrelessPairedTracks =
    "SELECT m.track_id FROM musicbrainz_track m JOIN track t ON t.id = m.track_id AND t.album_id = m.album_id"
    " WHERE m.album_id = ? AND NOT EXISTS (SELECT 1 FROM track_genre g WHERE g.track_id = m.track_id)"
    " ORDER BY m.track_id";
constexpr std::string_view kTrackGenreInsert = "INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES (?, ?)";
constexpr std::string_view kFilledGenreInsert =
    "INSERT OR IGNORE INTO musicbrainz_filled_genre (track_id, genre_id) VALUES (?, ?)";
constexpr std::string_view kAlbumCover = "SELECT artwork_id FROM album WHERE id = ?";

// Yields a single 0 or 1. ?2 switches the year and date checks and ?3 the genre check, so with
// both off neither branch can hold. An empty genre list, stored as '[]', does not count as
// something to fill.
constexpr std::string_view kFillableGaps =
    "SELECT EXISTS (SELECT 1 FROM musicbrainz_album d JOIN album a ON a.id = d.album_id WHERE d.album_id = ?1"
    " AND ?2 AND ((a.year IS NULL AND d.original_year IS NOT NULL)"
    " OR (a.release_date IS NULL AND d.original_date IS NOT NULL)))"
    " OR EXISTS (SELECT 1 FROM musicbrainz_track m JOIN track t ON t.id = m.track_id AND t.album_id = m.album_id"
    " JOIN musicbrainz_album d ON d.album_id = m.album_id WHERE m.album_id = ?1"
    " AND ((?2 AND t.year IS NULL AND d.original_year IS NOT NULL)"
    " OR (?3 AND d.genres IS NOT NULL AND d.genres <> '[]'"
    " AND NOT EXISTS (SELECT 1 FROM track_genre g WHERE g.track_id = t.id))))";

// Takes the album's own artist together with the main artists of its tracks, each once, so guests
// in other track roles are not proposed unless one is the album artist.
constexpr std::string_view kAlbumArtists =
    "SELECT DISTINCT a.id, a.name FROM artist a WHERE a.id = (SELECT artist_id FROM album WHERE id = ?1)"
    " OR a.id IN (SELECT ta.artist_id FROM track_artist ta JOIN track t ON t.id = ta.track_id"
    " WHERE t.album_id = ?2 AND ta.role = 'main') ORDER BY a.id";
// A stored row changes only when it is 'no_match', or in 'review' with the same artist_mbid or
// with less evidence than the newcomer. Evidence adds up for the same mbid: a row at 2 becomes 3
// after a further proposal with 1, while a proposal of 1 for a different mbid leaves it alone.
// Rows in any other status are not touched. The CASE compares the mbid held before the update,
// although the same statement also sets it.
constexpr std::string_view kArtistProposal =
    "INSERT INTO musicbrainz_artist (artist_id, status, score, artist_mbid, name, disambiguation, kind, country,"
    " album_evidence, matched_at) VALUES (?, 'review', ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (artist_id) DO UPDATE SET status = 'review', score = excluded.score,"
    " artist_mbid = excluded.artist_mbid, name = excluded.name, disambiguation = excluded.disambiguation,"
    " kind = excluded.kind, country = excluded.country, matched_at = excluded.matched_at,"
    " album_evidence = CASE WHEN musicbrainz_artist.artist_mbid = excluded.artist_mbid"
    " THEN musicbrainz_artist.album_evidence + excluded.album_evidence ELSE excluded.album_evidence END"
    " WHERE musicbrainz_artist.status = 'no_match' OR (musicbrainz_artist.status = 'review'"
    " AND (musicbrainz_artist.artist_mbid = excluded.artist_mbid"
    " OR musicbrainz_artist.album_evidence < excluded.album_evidence))";

// The applied decision's fills, by column name: a year or a date of another type
// fails the fill instead of writing a year of 0 or a date made of its bytes.
struct AppliedDecision {
    std::optional<std::string> original_date;
    std::optional<std::int64_t> original_year;
    std::optional<std::string> genres;
};
constexpr auto describe(wire::Tag<AppliedDecision>) {
    using R = AppliedDecision;
    return wire::record<R>("AppliedDecision", wire::field("original_date", &R::original_date),
                           wire::field("original_year", &R::original_year), wire::field("genres", &R::genres));
}

// An artist credited on an album, by column name; a NULL name reads "".
struct AlbumArtistRow {
    std::int64_t id = 0;
    std::string name;
};
constexpr auto describe(wire::Tag<AlbumArtistRow>) {
    return wire::record<AlbumArtistRow>("AlbumArtistRow", wire::field("id", &AlbumArtistRow::id),
                                        wire::field("name", &AlbumArtistRow::name));
}
constexpr bool null_reads_zero(wire::Tag<AlbumArtistRow>) { return true; }

// A failed query is the error, while an album without an applied decision is a successful, empty
// optional. Callers must check both levels.
tl::expected<std::optional<AppliedDecision>, DatabaseError> applied_decision(db::SqliteConnection& conn,
                                                                             std::int64_t album_id) {
    auto stmt = conn.bound(kAppliedDecision, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::first_row<AppliedDecision>(**stmt);
}

tl::expected<void, DatabaseError> fill_dates(db::SqliteConnection& conn, std::int64_t album_id,
                                             const AppliedDecision& decision, AlbumFillSummary& summary) {
    if (decision.original_year) {
        auto album = changed_rows(conn, kAlbumYearFill, *decision.original_year, album_id);
        if (!album) return tl::unexpected(album.error());
        // The id selects at most one album, so the count is 0 or 1, and 0 means the year was
        // already there or the album does not exist.
        summary.album_year_filled = *album > 0;
        // The mark has to come first, while the tracks to be filled still have no year.
        if (auto r = run_bound(conn, kTrackYearMark, album_id, album_id); !r) return r;
        auto tracks = changed_rows(conn, kTrackYearFill, *decision.original_year, album_id, album_id);
        if (!tracks) return tl::unexpected(tracks.error());
        summary.tracks_year_filled = std::uint64_t(*tracks);
    }
    if (decision.original_date) {
        auto date = changed_rows(conn, kReleaseDateFill, *decision.original_date, album_id);
        if (!date) return tl::unexpected(date.error());
        summary.release_date_filled = *date > 0;
    }
    // Only the album's own fields are flagged here, since track years are already marked on their
    // pairings. With neither field filled, the decision row is not written.
    if (summary.album_year_filled || summary.release_date_filled)
        return run_bound(conn, kFilledFlags, summary.album_year_filled, summary.release_date_filled, album_id);
    return {};
}

tl::expected<std::vector<std::int64_t>, DatabaseError> genreless_paired_tracks(db::SqliteConnection& conn,
                                                                               std::int64_t album_id) {
    auto stmt = conn.bound(kGenrelessPairedTracks, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::int64_t> tracks;
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // No further row is the normal end, and the list may be empty.
        if (!*row) return tracks;
        tracks.push_back((*stmt)->column_int64(0));
    }
}

tl::expected<void, DatabaseError> fill_genres(db::SqliteConnection& conn, std::int64_t album_id,
                                              const AppliedDecision& decision, AlbumFillSummary& summary) {
    std::vector<std::int64_t> genre_ids;
    // A missing or unreadable genre list counts as an empty one, so it leads to no fill rather
    // than an error.
    for (const auto& name : enrichment_store::parse_genre_list(decision.genres).value_or(std::vector<std::string>{})) {
        auto id = scanner::upserts::upsert_genre(conn, name);
        if (!id) return tl::unexpected(id.error());
        // A name for which upsert_genre returns no id is skipped, and the remaining genres are
        // still used.
        if (*id) genre_ids.push_back(**id);
    }
    if (genre_ids.empty()) return {};
    // The tracks are read to the end before any insert. The query selects tracks without genres,
    // so inserting while it was still stepping could change its own result, and a track must
    // receive the whole list, not just the first genre.
    auto tracks = genreless_paired_tracks(conn, album_id);
    if (!tracks) return tl::unexpected(tracks.error());
    for (const auto track : *tracks) {
        for (const auto genre : genre_ids) {
            // The second insert records that this genre came from the decision, which keeps it
            // apart from genres the track had by other means.
            if (auto r = run_bound(conn, kTrackGenreInsert, track, genre); !r) return r;
            if (auto r = run_bound(conn, kFilledGenreInsert, track, genre); !r) return r;
        }
    }
    // Counts tracks, not inserted rows: 3 tracks with 2 genres each add 3.
    summary.tracks_genre_filled = tracks->size();
    return {};
}

tl::expected<bool, DatabaseError> album_lacks_cover(db::SqliteConnection& conn, std::int64_t album_id) {
    auto stmt = conn.bound(kAlbumCover, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    // A missing album gives false, so a cover is requested only for an existing album whose
    // artwork_id is NULL.
    return *row && (*stmt)->column_is_null(0);
}

// Writing JSON never fails (bad UTF-8 is replaced), so an empty list is "[]" and
// nothing else needs the fallback.
std::string genre_json(const std::vector<std::string>& genres) { return wire::to_json(genres); }

tl::expected<void, DatabaseError> write_pairings(db::SqliteConnection& conn, std::int64_t album_id,
                                                 const ReleaseCandidate& candidate, bool credits) {
    for (const auto& pairing : candidate.tracks) {
        // The pairing is written even when credits are off, because the year and genre fills find
        // their tracks through it.
        if (auto r = run_bound(conn, kPairingUpsert, pairing.track_id, album_id, pairing.recording_mbid, pairing.score);
            !r)
            return r;
        if (!credits) continue;
        // Positions count every credit, an ignored repeat too, so they may have gaps.
        for (std::size_t i = 0; i < pairing.credits.size(); ++i) {
            const auto& c = pairing.credits[i];
            if (auto r = run_bound(conn, kCreditInsert, pairing.track_id, c.role, c.name, c.detail, c.artist_mbid,
                                   std::int64_t(i));
                !r)
                return r;
        }
    }
    return {};
}

}  // namespace

// Copies what gets stored and leaves the scores and the tier behind. The values are matched to the
// members by position, so their order must follow the declaration of ReleaseCandidate.
ReleaseCandidate release_candidate(const AlbumProposal& proposal) {
    return {proposal.summary, proposal.recordings, proposal.credited_artists};
}

namespace enrichment_store {

// Replaces whatever decision the album had. Only DecisionStatus::Applied goes on to pairings and
// fills; with any other status just the decision row is written and the returned summary is empty.
tl::expected<AlbumFillSummary, DatabaseError> save_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                               DecisionStatus status, double score,
                                                               const ReleaseCandidate& candidate,
                                                               const FillPolicy& fills, std::int64_t now_ms) {
    {
        auto stmt = conn.bound(kCurrentStatus, album_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // The status is compared before the reset, since SQLite's column text is valid only until
        // the statement moves on. The reset then ends the read before the writes below begin.
        const bool applied = *row && (*stmt)->column_text(0) == status_text(DecisionStatus::Applied);
        (*stmt)->reset();
        if (applied) {
            // The undo must precede the upsert, which sets the filled flags to 0. After that the
            // album row could no longer tell filled values from the library's own.
            if (auto r = undo_album_match(conn, album_id, now_ms); !r) return tl::unexpected(r.error());
        }
    }
    // This runs for each status, so a new decision for review does not build on the track rows of
    // the one it replaces.
    if (auto r = clear_album_track_rows(conn, album_id); !r) return tl::unexpected(r.error());
    const auto& s = candidate.summary;
    if (auto r = run_bound(conn, kDecisionUpsert, album_id, status_text(status), score, s.release_mbid,
                           s.release_group_mbid, s.release_title, s.release_artist, s.release_country,
                           s.release_track_count, s.original_date, s.original_year, genre_json(s.genres),
                           s.has_front_cover, now_ms);
        !r)
        return tl::unexpected(r.error());
    if (status != DecisionStatus::Applied) return AlbumFillSummary{};
    // Pairings go in before the fills, which look up their tracks in musicbrainz_track and would
    // otherwise find none to fill.
    if (auto r = write_pairings(conn, album_id, candidate, fills.credits); !r) return tl::unexpected(r.error());
    return apply_album_fills(conn, album_id, fills);
}

// Works from the stored decision instead of a candidate, so refill_album can call it again later
// when new gaps have appeared. Each switch in fills enables one independent step.
tl::expected<AlbumFillSummary, DatabaseError> apply_album_fills(db::SqliteConnection& conn, std::int64_t album_id,
                                                                const FillPolicy& fills) {
    AlbumFillSummary summary;
    auto decision = applied_decision(conn, album_id);
    if (!decision) return tl::unexpected(decision.error());
    // Having no applied decision is not an error; the empty summary says that nothing was filled.
    if (!*decision) return summary;
    if (fills.dates) {
        if (auto r = fill_dates(conn, album_id, **decision, summary); !r) return tl::unexpected(r.error());
    }
    if (fills.genres) {
        if (auto r = fill_genres(conn, album_id, **decision, summary); !r) return tl::unexpected(r.error());
    }
    if (fills.covers) {
        auto lacks = album_lacks_cover(conn, album_id);
        if (!lacks) return tl::unexpected(lacks.error());
        // A missing cover is only reported, and nothing is written for it here.
        summary.needs_cover = *lacks;
    }
    return summary;
}

tl::expected<bool, DatabaseError> has_fillable_gaps(db::SqliteConnection& conn, std::int64_t album_id, bool dates,
                                                    bool genres) {
    auto gap = scanner::upserts::optional_row_id(conn, kFillableGaps, album_id, dates, genres);
    if (!gap) return tl::unexpected(gap.error());
    // The helper's optional id carries the 0 or 1 of the EXISTS query, not a row id.
    return gap->value_or(0) != 0;
}

// Returns true only if a value was actually written. The gap query is a first filter that avoids
// the fill statements when there is nothing to do, and the answer comes from the fill counts, so a
// gap that stays open gives false.
tl::expected<bool, DatabaseError> refill_album(db::SqliteConnection& conn, std::int64_t album_id,
                                               const FillPolicy& fills) {
    auto gaps = has_fillable_gaps(conn, album_id, fills.dates, fills.genres);
    if (!gaps) return tl::unexpected(gaps.error());
    if (!*gaps) return false;
    FillPolicy without_cover = fills;
    // The result says nothing about covers, so looking for a missing one would be wasted work.
    without_cover.covers = false;
    auto outcome = apply_album_fills(conn, album_id, without_cover);
    if (!outcome) return tl::unexpected(outcome.error());
    return outcome->tracks_year_filled > 0 || outcome->tracks_genre_filled > 0 || outcome->album_year_filled ||
           outcome->release_date_filled;
}

tl::expected<std::vector<std::pair<std::int64_t, std::string>>, DatabaseError> album_artists(
    db::SqliteConnection& conn, std::int64_t album_id) {
    auto stmt = conn.bound(kAlbumArtists, album_id, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::pair<std::int64_t, std::string>> artists;
    auto read = db::each_row<AlbumArtistRow>(
        **stmt, [&](AlbumArtistRow&& row) { artists.emplace_back(row.id, std::move(row.name)); });
    if (!read) return tl::unexpected(std::move(read.error()));
    return artists;
}

tl::expected<void, DatabaseError> propose_artist_match(db::SqliteConnection& conn, const ArtistProposal& proposal,
                                                       std::int64_t artist_id, std::int64_t now_ms) {
    return run_bound(conn, kArtistProposal, artist_id, proposal.score, proposal.mbid, proposal.name,
                     proposal.disambiguation, proposal.kind, proposal.country, proposal.album_evidence, now_ms);
}

// Both a NULL column and text that is not a JSON list of strings give nullopt, while "[]" gives a
// present but empty list. A caller can thus tell an unusable value from a decision without genres.
std::optional<std::vector<std::string>> parse_genre_list(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto list = wire::from_json<std::vector<std::string>>(*text);
    if (!list) return std::nullopt;
    return std::move(*list);
}

}  // namespace enrichment_store

namespace engine {

tl::expected<AlbumFillSummary, DatabaseError> store_album_match(db::SqliteConnection& conn, std::int64_t album_id,
                                                                DecisionStatus status, double score,
                                                                const ReleaseCandidate& candidate,
                                                                const FillPolicy& fills, std::int64_t now_ms) {
    auto summary = enrichment_store::save_album_match(conn, album_id, status, score, candidate, fills, now_ms);
    // A failed save and a decision that was not applied both return here, so artists are proposed
    // only on the strength of an applied album.
    if (!summary || status != DecisionStatus::Applied) return summary;
    if (auto r = propose_album_artists(conn, album_id, score, candidate.artist_credits, now_ms); !r)
        return tl::unexpected(r.error());
    return summary;
}

tl::expected<AlbumFillSummary, DatabaseError> store_album_outcome(db::SqliteConnection& conn, std::int64_t album_id,
                                                                  const AlbumProposal& proposal, DecisionStatus status,
                                                                  const FillPolicy& fills, std::int64_t now_ms) {
    // The status is the caller's choice and is not derived from the proposal's tier; only the
    // score is taken over from the match.
    return store_album_match(conn, album_id, status, proposal.score, release_candidate(proposal), fills, now_ms);
}

// Compares each credit of the release with each artist of the album and proposes the credit
// wherever a name fits. One artist may match several credits, in which case the conflict rule of
// kArtistProposal decides which proposal stays.
tl::expected<void, DatabaseError> propose_album_artists(db::SqliteConnection& conn, std::int64_t album_id,
                                                        double score, const std::vector<ReleaseArtistCredit>& credits,
                                                        std::int64_t now_ms) {
    auto artists = enrichment_store::album_artists(conn, album_id);
    if (!artists) return tl::unexpected(artists.error());
    for (const auto& credit : credits) {
        // A various-artists credit names no single artist, so it is skipped on the release side
        // here and on the library side below.
        if (credit.mbid == kVariousArtistsMbid) continue;
        for (const auto& [artist_id, local_name] : *artists) {
            if (local_name == kVariousArtistsName) continue;
            // Either name is enough: the one printed on this release or the artist's own, which
            // differ when a release uses an alias.
            if (!name_match::names_match(local_name, credit.credited_name) &&
                !name_match::names_match(local_name, credit.name))
                continue;
            // The artist inherits the album's score, and each proposal brings an evidence of 1,
            // which the upsert adds to the stored count when the mbid is the same.
            ArtistProposal proposal{credit.mbid, credit.name, std::nullopt, credit.kind, credit.country, score, 1};
            // An empty disambiguation is stored as NULL, the same as a missing one.
            if (credit.disambiguation && !credit.disambiguation->empty()) proposal.disambiguation = credit.disambiguation;
            if (auto r = enrichment_store::propose_artist_match(conn, proposal, artist_id, now_ms); !r) return r;
        }
    }
    return {};
}

tl::expected<void, DatabaseError> store_artist_outcome(db::SqliteConnection& conn, std::int64_t artist_id,
                                                       std::int64_t now_ms,
                                                       const std::optional<ArtistProposal>& proposal) {
    // Success does not mean the row changed, because the upsert leaves a row alone when its status
    // or stronger evidence rules the proposal out.
    if (proposal) return enrichment_store::propose_artist_match(conn, *proposal, artist_id, now_ms);
    return enrichment_store::mark_artist_no_match(conn, artist_id, now_ms);
}

}  // namespace engine
}  // namespace larkspin::enrichment
