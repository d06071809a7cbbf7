/*
 * Picks the tracks that each kind of home suggestion can choose from. Each collector runs its SQL
 * with more rows than it needs, turns them into SuggestionCandidate values in ranking order, and
 * lets collect_candidates cap them per artist and in total. The forgotten and unplayed kinds are
 * ranked by their statements. The vibe kind first finds anchor artists and average energy and
 * tempo from recent plays, widens the artists by similarity, then weighs and sorts the tracks in
 * memory. Rows are matched by column name, so the SELECT lists and the describe functions must
 * change together.
 */
#include "app/discovery/home_suggestion/candidates.hpp"

#include <algorithm>
#include <compare>
#include <unordered_map>

#include "app/discovery/home_suggestion/rules.hpp"
#include "app/discovery/query_rows.hpp"
#include "app/queue/autoplay/similar_artists.hpp"
#include "core/db/placeholders.hpp"

namespace larkspin::home_suggestion {
namespace {

// A play qualifies when it was completed, however short, or when at least this much was heard:
// 15,000 ms counts, 14,999 ms doesn't unless completed.
constexpr std::int64_t kQualifyingListenMs = 15'000;
constexpr std::int64_t kForgottenAfterMs = 5'184'000'000;
constexpr std::int64_t kRecentWindowMs = 1'209'600'000;
constexpr std::int64_t kUnplayedLatelyMs = 2'592'000'000;
// Far more rows are read than are kept because the cap per artist comes afterwards: if one artist
// held the first 30 rows, 29 of them would be skipped and the list would still fill from the rest.
constexpr std::int64_t kForgottenRowsRead = 400;
constexpr std::int64_t kUnplayedRowsRead = 400;
constexpr std::int64_t kVibeRowsRead = 5000;
constexpr std::int64_t kAnchorArtists = 5;
constexpr std::int64_t kForgottenLeastPlays = 3;
constexpr std::size_t kCandidatesKept = 20;
// The collectors' own limits per artist (the unplayed rows hold one track per
// artist already).
constexpr std::size_t kForgottenPerArtist = 1;
constexpr std::size_t kUnplayedPerArtist = 2;
constexpr std::size_t kVibePerArtist = 2;

// Only qualifying plays are counted, but last_played takes in every event, so even a brief recent
// listen stops a track from being forgotten. The comparison is strict: a track last played exactly
// 60 days ago is not yet included.
constexpr std::string_view kForgottenSql =
    "SELECT pe.track_id, t.primary_artist,\n"
    "SUM(CASE WHEN pe.completed = 1 OR pe.listened_ms >= ?1 THEN 1 ELSE 0 END) AS plays,\n"
    "MAX(pe.played_at) AS last_played\n"
    "FROM play_event pe\n"
    "JOIN track t ON t.id = pe.track_id\n"
    "WHERE t.is_available = 1\n"
    "GROUP BY pe.track_id\n"
    "HAVING plays >= ?2 AND last_played < ?3\n"
    "ORDER BY plays DESC, last_played ASC, pe.track_id\n"
    "LIMIT ?4";
// Any play event, qualifying or not, rules a track out. Tracks without an artist are partitioned
// by their negated id, so each stands alone instead of all competing as one NULL artist; with
// positive ids these keys can't meet an artist's. An artist's plays include those of tracks no
// longer available. The third column is looked up by its expression text, so rewording it here
// means changing UnplayedRow's description too.
constexpr std::string_view kUnplayedSql =
    "WITH artist_plays AS (\n"
    "SELECT t.primary_artist AS artist_id, COUNT(*) AS plays\n"
    "FROM play_event pe\n"
    "JOIN track t ON t.id = pe.track_id\n"
    "WHERE t.primary_artist IS NOT NULL\n"
    "AND (pe.completed = 1 OR pe.listened_ms >= ?1)\n"
    "GROUP BY t.primary_artist\n"
    ")\n"
    ", unplayed AS (\n"
    "SELECT t.id, t.primary_artist, t.added_at,\n"
    "ROW_NUMBER() OVER (\n"
    "PARTITION BY COALESCE(t.primary_artist, -t.id)\n"
    "ORDER BY t.added_at DESC, t.id\n"
    ") AS rank_in_artist\n"
    "FROM track t\n"
    "WHERE t.is_available = 1\n"
    "AND NOT EXISTS (SELECT 1 FROM play_event pe WHERE pe.track_id = t.id)\n"
    ")\n"
    "SELECT u.id, u.primary_artist, COALESCE(ap.plays, 0), u.added_at\n"
    "FROM unplayed u\n"
    "LEFT JOIN artist_plays ap ON ap.artist_id = u.primary_artist\n"
    "WHERE u.rank_in_artist = 1\n"
    "ORDER BY COALESCE(ap.plays, 0) DESC, u.added_at DESC, u.id\n"
    "LIMIT ?2";
// Equal play counts are settled by the lower artist id, which keeps the order of the anchors
// stable. That order matters, as the first anchor to name a similar artist claims it.
constexpr std::string_view kAnchorArtistsSql =
    "SELECT t.primary_artist, a.name\n"
    "FROM play_event pe\n"
    "JOIN track t ON t.id = pe.track_id\n"
    "JOIN artist a ON a.id = t.primary_artist\n"
    "WHERE pe.played_at >= ?1\n"
    "AND (pe.completed = 1 OR pe.listened_ms >= ?2)\n"
    "GROUP BY t.primary_artist\n"
    "ORDER BY COUNT(*) DESC, t.primary_artist\n"
    "LIMIT ?3";
// One row of averages over plays, not tracks: a track played three times weighs three times. The
// CASE has no ELSE, so a bpm of 0 becomes NULL and AVG passes over it: 0, 100 and 120 average to
// 110. With nothing analysed both averages are NULL.
constexpr std::string_view kReferenceSql =
    "SELECT AVG(ta.energy), AVG(CASE WHEN ta.bpm > 0 THEN ta.bpm END)\n"
    "FROM play_event pe\n"
    "JOIN track_analysis ta ON ta.track_id = pe.track_id\n"
    "WHERE pe.played_at >= ?1\n"
    "AND (pe.completed = 1 OR pe.listened_ms >= ?2)";
constexpr std::string_view kVibeTracksHead =
    "SELECT t.id, t.primary_artist, ta.energy, ta.bpm\n"
    "FROM track t\n"
    "LEFT JOIN track_analysis ta ON ta.track_id = t.id\n"
    "WHERE t.is_available = 1\n"
    "AND t.primary_artist IN (";
// There is no ORDER BY, since the ranking needs weights computed in memory. Plain marks are used
// because the number of artists before them varies: the cutoff follows the last artist and the
// limit comes after it.
constexpr std::string_view kVibeTracksTail =
    ")\n"
    "AND NOT EXISTS (\n"
    "SELECT 1 FROM play_event pe\n"
    "WHERE pe.track_id = t.id AND pe.played_at >= ?\n"
    ")\n"
    "LIMIT ?";

// The candidate rows are read by column name: a value stored as another type
// fails the kind's statement instead of being read as another track or count.
struct ForgottenRow {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> primary_artist;
    std::int64_t plays = 0;
    std::int64_t last_played = 0;
};
constexpr auto describe(wire::Tag<ForgottenRow>) {
    using R = ForgottenRow;
    return wire::record<R>("ForgottenRow", wire::field("track_id", &R::track_id),
                           wire::field("primary_artist", &R::primary_artist), wire::field("plays", &R::plays),
                           wire::field("last_played", &R::last_played));
}

struct UnplayedRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> primary_artist;
    std::int64_t artist_plays = 0;
    std::optional<std::int64_t> added_at;
};
constexpr auto describe(wire::Tag<UnplayedRow>) {
    using R = UnplayedRow;
    // The statement leaves the artist's plays unnamed: the column is called by its expression.
    return wire::record<R>("UnplayedRow", wire::field("id", &R::id), wire::field("primary_artist", &R::primary_artist),
                           wire::field("COALESCE(ap.plays, 0)", &R::artist_plays),
                           wire::field("added_at", &R::added_at));
}

struct AnchorRow {
    std::int64_t artist_id = 0;
    std::string name;
};
constexpr auto describe(wire::Tag<AnchorRow>) {
    return wire::record<AnchorRow>("AnchorRow", wire::field("primary_artist", &AnchorRow::artist_id),
                                   wire::field("name", &AnchorRow::name));
}

struct VibeTrackRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> primary_artist;
    std::optional<double> energy;
    std::optional<double> bpm;
};
constexpr auto describe(wire::Tag<VibeTrackRow>) {
    using R = VibeTrackRow;
    return wire::record<R>("VibeTrackRow", wire::field("id", &R::id), wire::field("primary_artist", &R::primary_artist),
                           wire::field("energy", &R::energy), wire::field("bpm", &R::bpm));
}

// The recent listening's averages; the statement leaves them unnamed, so each
// column is called by its expression.
struct ReferenceRow {
    std::optional<double> energy;
    std::optional<double> bpm;
};
// The field names repeat the SELECT expressions of kReferenceSql character by character; a change
// there has to be made here as well.
constexpr auto describe(wire::Tag<ReferenceRow>) {
    return wire::record<ReferenceRow>("ReferenceRow", wire::field("AVG(ta.energy)", &ReferenceRow::energy),
                                      wire::field("AVG(CASE WHEN ta.bpm > 0 THEN ta.bpm END)", &ReferenceRow::bpm));
}

struct VibeRow {
    SuggestionCandidate candidate;
    double weight = 0.0;
};

}  // namespace

// With at most 2 per artist, rows of artists 7, 7, 7, 9 keep the first two and the last. The total
// is checked before a row is looked at, so a list_limit of 0 keeps nothing. Since earlier rows
// win, callers must pass them best first.
std::vector<SuggestionCandidate> collect_candidates(std::vector<SuggestionCandidate> rows, std::size_t per_artist,
                                                    std::size_t list_limit) {
    std::unordered_map<std::int64_t, std::size_t> taken;
    std::vector<SuggestionCandidate> kept;
    for (auto& row : rows) {
        if (kept.size() >= list_limit) break;
        if (row.artist_id) {
            // The first sight of an artist creates its count at 0. The reference lets the
            // increment below reach the map itself.
            auto& count = taken[*row.artist_id];
            if (count >= per_artist) continue;
            ++count;
        }
        kept.push_back(std::move(row));
    }
    return kept;
}

namespace {

// One candidate per row, filled from it.
template <class Row, class Fill>
std::vector<SuggestionCandidate> candidates_of(const std::vector<Row>& rows, Fill fill) {
    std::vector<SuggestionCandidate> candidates;
    candidates.reserve(rows.size());
    for (const auto& row : rows) fill(candidates.emplace_back(), row);
    return candidates;
}

}  // namespace

Candidates forgotten_candidates(db::Pool& pool, std::int64_t now) {
    auto rows = discovery::query_rows<ForgottenRow>(pool, kForgottenSql, [&](db::SqliteStatement& stmt) {
        return stmt.bind_all(kQualifyingListenMs, kForgottenLeastPlays, now - kForgottenAfterMs, kForgottenRowsRead);
    });
    if (!rows) return tl::unexpected(std::move(rows.error()));
    auto candidates = candidates_of(*rows, [](SuggestionCandidate& c, const ForgottenRow& row) {
        c.track_id = row.track_id;
        c.artist_id = row.primary_artist;
        c.plays = row.plays;
        c.last_played_at = row.last_played;
    });
    return collect_candidates(std::move(candidates), kForgottenPerArtist, kCandidatesKept);
}

Candidates unplayed_candidates(db::Pool& pool) {
    auto rows = discovery::query_rows<UnplayedRow>(pool, kUnplayedSql, [&](db::SqliteStatement& stmt) {
        return stmt.bind_all(kQualifyingListenMs, kUnplayedRowsRead);
    });
    if (!rows) return tl::unexpected(std::move(rows.error()));
    auto candidates = candidates_of(*rows, [](SuggestionCandidate& c, const UnplayedRow& row) {
        c.track_id = row.id;
        c.artist_id = row.primary_artist;
        c.artist_plays = row.artist_plays;
        c.added_at = row.added_at;
    });
    return collect_candidates(std::move(candidates), kUnplayedPerArtist, kCandidatesKept);
}

tl::expected<std::vector<SuggestionCandidate>, CoreError> vibe_candidates(db::Pool& pool, std::int64_t now) {
    // The collector reports a CoreError, so the database errors of its statements and of the
    // similar-artist lookup are all wrapped the same way.
    const auto as_core = [](DatabaseError e) { return CoreError(CoreError::Database{std::move(e)}); };
    const std::int64_t since = now - kRecentWindowMs;
    auto anchors = discovery::query_rows<AnchorRow>(pool, kAnchorArtistsSql, [&](db::SqliteStatement& stmt) {
        return stmt.bind_all(since, kQualifyingListenMs, kAnchorArtists);
    });
    if (!anchors) return tl::unexpected(as_core(std::move(anchors.error())));
    // Leaving here also guarantees that the artist list below has at least one entry, so the IN
    // list is never empty.
    if (anchors->empty()) return std::vector<SuggestionCandidate>{};
    auto reference = discovery::query_rows<ReferenceRow>(
        pool, kReferenceSql, [&](db::SqliteStatement& stmt) { return stmt.bind_all(since, kQualifyingListenMs); });
    if (!reference) return tl::unexpected(as_core(std::move(reference.error())));
    const HomeReference ref =
        reference->empty() ? HomeReference{} : HomeReference{reference->front().energy, reference->front().bpm};

    // Each artist belongs to the first (most played) anchor that names it.
    std::unordered_map<std::int64_t, std::string> anchor_of;
    std::vector<std::int64_t> artists;
    // All anchors claim themselves before any similar artist is added. Take anchors 7 and 9, where
    // 7 is similar to 9 and 12, and 9 to 12 and 15: 9 keeps its own name, 12 goes to 7, 15 to 9,
    // and the artists are 7, 9, 12, 15. One combined loop would let 7 claim 9.
    for (const auto& anchor : *anchors) {
        if (anchor_of.emplace(anchor.artist_id, anchor.name).second) artists.push_back(anchor.artist_id);
    }
    for (const auto& anchor : *anchors) {
        auto similar = similar::similar_artist_ids(pool, anchor.artist_id);
        if (!similar) return tl::unexpected(as_core(std::move(similar.error())));
        for (const auto id : *similar) {
            // A failed emplace means the artist is already claimed, so the same test keeps
            // duplicates out of the statement's list.
            if (anchor_of.emplace(id, anchor.name).second) artists.push_back(id);
        }
    }

    std::string sql(kVibeTracksHead);
    sql += db::question_marks(artists.size());
    sql += kVibeTracksTail;
    auto tracks = discovery::query_rows<VibeTrackRow>(
        pool, sql, [&](db::SqliteStatement& stmt) -> tl::expected<void, DatabaseError> {
            if (auto bound = discovery::bind_list<std::int64_t>(stmt, 1, artists); !bound) return bound;
            // Parameters count from 1: with 4 artists at 1 to 4, the cutoff is bound at 5 and the
            // limit at 6.
            const int next = static_cast<int>(artists.size()) + 1;
            if (auto bound = stmt.bind(next, now - kUnplayedLatelyMs); !bound) return bound;
            return stmt.bind(next + 1, kVibeRowsRead);
        });
    if (!tracks) return tl::unexpected(as_core(std::move(tracks.error())));
    std::vector<VibeRow> weighed;
    weighed.reserve(tracks->size());
    for (const auto& track : *tracks) {
        VibeRow row;
        row.candidate.track_id = track.id;
        row.candidate.artist_id = track.primary_artist;
        row.weight = candidate_weight(ref, track.energy, track.bpm);
        weighed.push_back(std::move(row));
    }
    // The lowest weight comes first. std::strong_order is total over doubles, even for NaN, where
    // a plain < could break the ordering std::sort relies on. The track id settles equal weights,
    // since std::sort doesn't keep the order of equals and the rows arrive in none.
    std::sort(weighed.begin(), weighed.end(), [](const VibeRow& a, const VibeRow& b) {
        const auto order = std::strong_order(a.weight, b.weight);
        if (order != 0) return order < 0;
        return a.candidate.track_id < b.candidate.track_id;
    });
    std::vector<SuggestionCandidate> sorted;
    sorted.reserve(weighed.size());
    for (auto& row : weighed) {
        if (row.candidate.artist_id) {
            // The name has to be set before the candidate is moved away below. It is copied, as
            // one anchor can serve several tracks.
            if (auto it = anchor_of.find(*row.candidate.artist_id); it != anchor_of.end())
                row.candidate.anchor_artist = it->second;
        }
        sorted.push_back(std::move(row.candidate));
    }
    // Capping after the sort is what leaves each artist its two best fitting tracks rather than
    // two arbitrary ones.
    return collect_candidates(std::move(sorted), kVibePerArtist, kCandidatesKept);
}

}  // namespace larkspin::home_suggestion
