/*
 * Builds a list of track ids around one seed track. start_radio reads the seed, gathers its artist
 * and the similar ones, and lets candidate_tracks rank their tracks by plays; a short result is
 * widened by filled_in. The list is then narrowed by tempo, split into the seed artist's tracks
 * and the others, shuffled and put together by assemble. The two shuffles draw from one generator
 * started from the seed's id, so the order of those calls is part of the result.
 */
#include "app/discovery/artist_radio/start_radio.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/discovery/query_rows.hpp"
#include "app/discovery/similar/ensure_cached.hpp"
#include "app/library/services/picks/list_filters.hpp"
#include "app/queue/autoplay/similar_artists.hpp"
#include "app/queue/shuffle/random_order.hpp"
#include "app/state/app_state.hpp"
#include "core/db/placeholders.hpp"

namespace larkspin::artist_radio {
namespace {

// The left join keeps a seed that has no analysis, with a NULL bpm, which later switches the tempo
// preference off.
constexpr std::string_view kRadioSeed =
    "SELECT t.primary_artist, ta.bpm\n"
    "FROM track t\n"
    "LEFT JOIN track_analysis ta ON ta.track_id = t.id\n"
    "WHERE t.id = ? AND t.is_available = 1";
constexpr std::string_view kRadioCandidatesHead =
    "SELECT t.id AS track_id, t.primary_artist AS primary_artist, ta.bpm AS bpm\n"
    "FROM track t\n"
    "LEFT JOIN track_analysis ta ON ta.track_id = t.id\n"
    "LEFT JOIN play_event pe ON pe.track_id = t.id\n"
    "WHERE t.primary_artist IN (";
// COUNT(pe.id) ignores the NULL that the left join gives a track without plays, so such a track
// counts 0 and ranks last instead of vanishing. COUNT(*) would give it 1.
constexpr std::string_view kRadioCandidatesTail =
    ")\n"
    "AND t.is_available = 1\n"
    "GROUP BY t.id\n"
    "ORDER BY COUNT(pe.id) DESC, t.id ASC\n"
    "LIMIT 200";
constexpr std::string_view kRadioTopArtists =
    "SELECT t.primary_artist AS artist_id\n"
    "FROM play_event pe\n"
    "JOIN track t ON t.id = pe.track_id\n"
    "WHERE t.is_available = 1 AND t.primary_artist IS NOT NULL\n"
    "GROUP BY t.primary_artist\n"
    "ORDER BY COUNT(pe.id) DESC\n"
    "LIMIT ?";

constexpr std::size_t kFewCandidates = 20;
constexpr std::int64_t kTopArtistsFilling = 12;
constexpr double kTempoBand = 18.0;
constexpr std::size_t kTempoBandAtLeast = 12;
constexpr std::size_t kSeedArtistMore = 6;
// XORed with the seed's id, this gives each id its own starting value: two different ids can't
// meet after the XOR.
constexpr std::uint64_t kRadioSeedMix = 0x9E3779B97F4A7C15ULL;

struct SeedRow {
    std::optional<std::int64_t> primary_artist;
    std::optional<double> bpm;
};
constexpr auto describe(wire::Tag<SeedRow>) {
    return wire::record<SeedRow>("SeedRow", wire::field("primary_artist", &SeedRow::primary_artist),
                                 wire::field("bpm", &SeedRow::bpm));
}
struct TopArtistRow {
    std::int64_t artist_id = 0;
};
constexpr auto describe(wire::Tag<TopArtistRow>) {
    return wire::record<TopArtistRow>("TopArtistRow", wire::field("artist_id", &TopArtistRow::artist_id));
}

// Fewer than 20 candidates: the most played artists of the whole history join the list.
tl::expected<std::vector<RadioCandidate>, DatabaseError> filled_in(db::Pool& pool, std::vector<std::int64_t> artists,
                                                                   std::vector<RadioCandidate> candidates) {
    auto top = discovery::query_rows<TopArtistRow>(pool, kRadioTopArtists, [](db::SqliteStatement& stmt) {
        return stmt.bind(1, kTopArtistsFilling);
    });
    if (!top) return tl::unexpected(std::move(top.error()));
    const std::size_t before = artists.size();
    for (const auto& row : *top) {
        if (std::find(artists.begin(), artists.end(), row.artist_id) == artists.end()) artists.push_back(row.artist_id);
    }
    // With no new artist the same query would return the same rows, so the list at hand is kept.
    if (artists.size() == before) return candidates;
    // The tracks are read again for old and new artists together instead of being appended, so
    // that the ranking by plays and the limit of 200 hold for the whole list.
    return candidate_tracks(pool, artists);
}

// The candidates within 18 BPM of the seed's tempo when there are at least 12.
std::vector<RadioCandidate> tempo_preferred(std::vector<RadioCandidate> candidates, std::optional<double> seed_bpm) {
    if (!seed_bpm) return candidates;
    std::vector<RadioCandidate> near;
    for (const auto& c : candidates) {
        // Both ends belong to the band: a seed at 120 BPM takes 102 to 138. A candidate without a
        // tempo is never near, so it drops out whenever the narrowed list is used.
        if (c.bpm && *c.bpm >= *seed_bpm - kTempoBand && *c.bpm <= *seed_bpm + kTempoBand) near.push_back(c);
    }
    return near.size() >= kTempoBandAtLeast ? near : candidates;
}

// Fisher-Yates from the back: with 3 items, position 2 swaps with one of 0 to 2, then position 1
// with one of 0 to 1. Stopping at 2 keeps the unsigned index from running below zero, and lists of
// 0 or 1 items draw nothing.
void radio_shuffle(std::vector<RadioCandidate>& items, queue::shuffle::XorShift64& random) {
    for (std::size_t i = items.size(); i >= 2; --i) {
        const auto j = static_cast<std::size_t>(random.next_nonzero() % i);
        std::swap(items[i - 1], items[j]);
    }
}

// The seed and at most 6 of its artist's tracks take up to 7 places, which leaves at least 33 of
// the 40 to the others. If the others run out the radio stays shorter; further tracks of the seed
// artist are not used to fill it.
std::vector<std::int64_t> assemble(std::int64_t seed_track_id, const std::vector<RadioCandidate>& own,
                                   const std::vector<RadioCandidate>& others) {
    std::vector<std::int64_t> out;
    out.reserve(kRadioLength);
    std::unordered_set<std::int64_t> taken;
    out.push_back(seed_track_id);
    taken.insert(seed_track_id);
    std::size_t considered = 0;
    for (const auto& c : own) {
        if (c.track_id == seed_track_id) continue;
        // The seed is skipped before counting, so it uses up none of the 6. The post-increment
        // lets counts 0 to 5 pass and stops at the seventh track.
        if (considered++ == kSeedArtistMore) break;
        if (taken.insert(c.track_id).second) out.push_back(c.track_id);
    }
    for (const auto& c : others) {
        if (out.size() >= kRadioLength) break;
        if (taken.insert(c.track_id).second) out.push_back(c.track_id);
    }
    return out;
}

}  // namespace

tl::expected<std::vector<RadioCandidate>, DatabaseError> candidate_tracks(db::Pool& pool,
                                                                           const std::vector<std::int64_t>& artists) {
    if (artists.empty()) return std::vector<RadioCandidate>{};
    std::string sql(kRadioCandidatesHead);
    // The marks and the values bound from position 1 must come from the same list, or the
    // statement and its parameters no longer match.
    sql += db::question_marks(artists.size());
    sql += kRadioCandidatesTail;
    return discovery::query_rows<RadioCandidate>(pool, sql, [&](db::SqliteStatement& stmt) {
        return discovery::bind_list<std::int64_t>(stmt, 1, artists);
    });
}

tl::expected<std::vector<std::int64_t>, AppError> start_radio(const AppState& state, std::int64_t seed_track_id) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto seed = discovery::query_rows<SeedRow>(**pool, kRadioSeed, [&](db::SqliteStatement& stmt) {
        return stmt.bind(1, seed_track_id);
    });
    if (!seed) return tl::unexpected(AppError(std::move(seed.error())));
    if (seed->empty()) return tl::unexpected(AppError::other("seed track " + std::to_string(seed_track_id) + " not found"));
    const std::optional<std::int64_t> seed_artist = seed->front().primary_artist;

    std::vector<std::int64_t> artists;
    if (seed_artist) {
        // Has to run before the read below, which would otherwise miss what the warm-up adds.
        // Nothing is taken back from the call here.
        similar::ensure_similar_cached(state, *seed_artist);
        auto similar = similar::similar_artist_ids(**pool, *seed_artist);
        if (!similar) return tl::unexpected(AppError(std::move(similar.error())));
        artists.push_back(*seed_artist);
        artists.insert(artists.end(), similar->begin(), similar->end());
    }
    // For a seed without an artist the list is empty, no statement runs, and the 0 candidates lead
    // straight to filling in from the most played artists.
    auto candidates = candidate_tracks(**pool, artists);
    if (!candidates) return tl::unexpected(AppError(std::move(candidates.error())));
    if (candidates->size() < kFewCandidates) {
        candidates = filled_in(**pool, std::move(artists), std::move(*candidates));
        if (!candidates) return tl::unexpected(AppError(std::move(candidates.error())));
    }
    // Tempo is applied before the split, so the minimum of 12 counts the seed artist's tracks and
    // the others together.
    auto [own, others] =
        library::radio::split_by_seed_artist(tempo_preferred(std::move(*candidates), seed->front().bpm), seed_artist);
    // Own tracks are shuffled first: n of them use n - 1 draws, and the others continue from
    // there. Swapping the two calls would change the radio of a given seed.
    queue::shuffle::XorShift64 random(static_cast<std::uint64_t>(seed_track_id) ^ kRadioSeedMix);
    radio_shuffle(own, random);
    radio_shuffle(others, random);
    return assemble(seed_track_id, own, others);
}

}  // namespace larkspin::artist_radio
