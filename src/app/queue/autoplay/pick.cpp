/*
 * Chooses track ids by assembling a SELECT from fixed pieces, binding a flat list of integers and
 * trimming the rows in memory. Both pick functions take the same path: a head, the shared filter,
 * the random tail, then pick_query_candidates and keep_best. The parameters must be pushed in the
 * order the question marks appear in the text, so a change to one has to be matched in the other.
 */
#include "app/queue/autoplay/pick.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "app/queue/autoplay/candidate_filter.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/row.hpp"

namespace larkspin::autoplay {

// A candidate is read by column name: a key or an id of another type fails the
// pick instead of being read as another track or key.
constexpr auto describe(wire::Tag<CandidateRow>) {
    return wire::record<CandidateRow>("CandidateRow", wire::field("id", &CandidateRow::track_id),
                                      wire::field("key_text", &CandidateRow::key_text));
}

namespace {

// TRIM and NULLIF turn an empty or all-spaces key on the track into NULL, so COALESCE falls
// through to the analysis key.
constexpr std::string_view kPickByArtistsHead =
    "SELECT t.id, COALESCE(NULLIF(TRIM(t.musical_key), ''), (SELECT tk.musical_key FROM track_analysis tk WHERE "
    "tk.track_id = t.id)) AS key_text FROM track t WHERE t.primary_artist IN (";
// The filter text starts with AND, so 1 = 1 gives it a condition to follow.
constexpr std::string_view kPickFromLibraryHead =
    "SELECT t.id, COALESCE(NULLIF(TRIM(t.musical_key), ''), (SELECT tk.musical_key FROM track_analysis tk WHERE "
    "tk.track_id = t.id)) AS key_text FROM track t WHERE 1 = 1";
// The NULL test keeps tracks without an artist: in SQL, NULL <> ? is not true and would drop them.
constexpr std::string_view kPickLeaveOutArtist = " AND (t.primary_artist IS NULL OR t.primary_artist <> ?)";
constexpr std::string_view kPickRandomTail = " ORDER BY RANDOM() LIMIT ?";
// With a seed key, this many rows per wanted track are fetched to sort by key.
constexpr std::int64_t kPickOverFetch = 8;

std::int64_t pick_row_limit(std::int64_t wanted, bool keyed) {
    if (!keyed) return wanted;
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    // Dividing first tests for overflow without causing it: 10 wanted tracks give 80 rows, and a
    // count above the maximum divided by 8 is capped at the maximum.
    return wanted > kMost / kPickOverFetch ? kMost : wanted * kPickOverFetch;
}

// Every parameter of the candidate queries is an integer, bound in order.
tl::expected<std::vector<CandidateRow>, DatabaseError> pick_query_candidates(
    db::Pool& pool, const std::string& sql, const std::vector<std::int64_t>& params) {
    using Rows = tl::expected<std::vector<CandidateRow>, DatabaseError>;
    return pool.with_connection([&](db::SqliteConnection& conn) -> Rows {
        auto stmt = conn.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        for (std::size_t i = 0; i < params.size(); ++i) {
            auto bound = stmt->bind(static_cast<int>(i + 1), params[i]);
            if (!bound) return tl::unexpected(bound.error());
        }
        return db::read_rows<CandidateRow>(*stmt);
    });
}

// A missing key, or text that does not parse as one, counts as not mixing; such a row sorts last
// but can still be picked.
bool pick_mixes_with(const CandidateRow& row, harmonic::MusicalKey seed) {
    if (!row.key_text) return false;
    const auto key = harmonic::parse_key(*row.key_text);
    return key && harmonic::keys_compatible(*key, seed);
}

}  // namespace

std::vector<std::int64_t> keep_best(std::vector<CandidateRow> rows, std::int64_t wanted,
                                    std::optional<harmonic::MusicalKey> seed_key) {
    if (seed_key) {
        // True only when a mixes and b does not, so rows of the same group compare equal and
        // stable_sort keeps their random order. With 2 wanted and rows that mix no, yes, no, yes,
        // the second and fourth are returned.
        std::stable_sort(rows.begin(), rows.end(), [&](const CandidateRow& a, const CandidateRow& b) {
            return pick_mixes_with(a, *seed_key) && !pick_mixes_with(b, *seed_key);
        });
    }
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) {
        if (static_cast<std::int64_t>(ids.size()) >= wanted) break;
        ids.push_back(row.track_id);
    }
    return ids;
}

tl::expected<std::vector<std::int64_t>, DatabaseError> pick_by_artists(
    db::Pool& pool, std::span<const std::int64_t> artists, std::span<const std::int64_t> excluded,
    std::int64_t limit, std::int64_t played_since, std::optional<harmonic::MusicalKey> seed_key) {
    if (artists.empty() || limit <= 0) return std::vector<std::int64_t>{};
    std::string sql(kPickByArtistsHead);
    sql += db::question_marks(artists.size());
    sql += ')';
    sql += candidate_filter(excluded.size(), true);
    sql += kPickRandomTail;

    // Binding order: artists, earliest play time, excluded ids, row limit. Two artists and three
    // exclusions make 7 values.
    std::vector<std::int64_t> params(artists.begin(), artists.end());
    params.push_back(played_since);
    params.insert(params.end(), excluded.begin(), excluded.end());
    params.push_back(pick_row_limit(limit, seed_key.has_value()));
    auto rows = pick_query_candidates(pool, sql, params);
    if (!rows) return tl::unexpected(rows.error());
    return keep_best(std::move(*rows), limit, seed_key);
}

tl::expected<std::vector<std::int64_t>, DatabaseError> pick_from_library(
    db::Pool& pool, std::span<const std::int64_t> excluded, std::int64_t limit,
    std::optional<std::int64_t> played_since, std::optional<std::int64_t> leave_out_artist,
    std::optional<harmonic::MusicalKey> seed_key) {
    // A negative limit has to stop here, because SQLite treats a negative LIMIT as no limit.
    if (limit <= 0) return std::vector<std::int64_t>{};
    std::string sql(kPickFromLibraryHead);
    sql += candidate_filter(excluded.size(), played_since.has_value());
    if (leave_out_artist) sql += kPickLeaveOutArtist;
    sql += kPickRandomTail;

    std::vector<std::int64_t> params;
    if (played_since) params.push_back(*played_since);
    params.insert(params.end(), excluded.begin(), excluded.end());
    // Bound after the exclusions because its clause is appended after the filter.
    if (leave_out_artist) params.push_back(*leave_out_artist);
    params.push_back(pick_row_limit(limit, seed_key.has_value()));
    auto rows = pick_query_candidates(pool, sql, params);
    if (!rows) return tl::unexpected(rows.error());
    return keep_best(std::move(*rows), limit, seed_key);
}

}  // namespace larkspin::autoplay
