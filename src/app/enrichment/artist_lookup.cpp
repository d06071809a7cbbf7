/*
 * Finds a MusicBrainz proposal for one artist name and stores the outcome, including the outcome
 * that there is none. The name is normalized, searched, narrowed to one candidate by choose_artist
 * and written through store_outcome. The caller's two counters are updated on the way: one follows
 * consecutive request failures, the other counts artists completed without a refusal. A failed
 * request stores nothing, whereas a failed write is returned as an error.
 */
#include "app/enrichment/artist_lookup.hpp"

#include <algorithm>
#include <string>

#include "app/enrichment/engine_log.hpp"
#include "app/enrichment/write_retry.hpp"
#include "core/base/clock.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/logging/log.hpp"
#include "core/text/name_match.hpp"

namespace larkspin::enrichment::engine {
namespace {

// Also bounds the shared-name test, which sees no namesakes beyond these 5 candidates.
constexpr std::uint32_t kArtistSearchLimit = 5;
// Several artists share the name: the proposal is less sure.
constexpr double kSharedNameFactor = 0.6;

using metadata::musicbrainz::ArtistSummary;

tl::expected<void, AppError> store_outcome(const EngineContext& context, std::int64_t artist_id,
                                           const std::optional<ArtistProposal>& proposal) {
    const std::int64_t now = clock::now_ms();
    return profile_write(context, [&](db::SqliteConnection& conn) {
        return store_artist_outcome(conn, artist_id, now, proposal);
    });
}

}  // namespace

// `wanted` must already be normalized, because it is compared with the candidates' normalized
// names. None when no candidate is picked.
std::optional<ArtistProposal> choose_artist(std::span<const ArtistSummary> candidates, std::string_view wanted) {
    const ArtistSummary* chosen = ::larkspin::name_match::pick_by_name(
        candidates, wanted, [](const ArtistSummary& c) { return std::optional<std::string_view>(c.name); });
    if (chosen == nullptr) return std::nullopt;
    // Search scores run from 0 to 100 and become a fraction; a missing score counts as 0.
    double score = chosen->score ? double(*chosen->score) / 100.0 : 0.0;
    const auto exact = std::count_if(candidates.begin(), candidates.end(), [&](const ArtistSummary& c) {
        return ::larkspin::name_match::normalize_name(c.name) == wanted;
    });
    // The count covers the whole candidate list, so 2 means at least one namesake. A score of 95
    // then gives 0.95 * 0.6 = 0.57.
    if (exact >= 2) score *= kSharedNameFactor;
    ArtistProposal proposal;
    proposal.mbid = chosen->id;
    proposal.name = chosen->name;
    // An empty text is left as none, so a proposal never carries a blank disambiguation.
    if (chosen->disambiguation && !chosen->disambiguation->empty()) proposal.disambiguation = chosen->disambiguation;
    proposal.kind = chosen->type;
    proposal.country = chosen->country;
    proposal.score = std::clamp(score, 0.0, 1.0);
    proposal.album_evidence = 0;
    return proposal;
}

tl::expected<ArtistStep, AppError> lookup_artist(std::int64_t artist_id, std::string_view name,
                                                 const EngineContext& context, const EngineClients& clients,
                                                 std::uint32_t& failure_streak, std::uint32_t& artists) {
    const std::string wanted = ::larkspin::name_match::normalize_name(name);
    std::optional<ArtistProposal> proposal;
    // A name that normalizes to nothing is not searched, but is still stored without a proposal
    // and counted.
    if (!wanted.empty()) {
        auto found = clients.musicbrainz.search_artists(name, kArtistSearchLimit);
        if (!found) {
            const std::string err = found.error().display();
            if (!is_refused_query(found.error())) {
                log::warn(kEngineLogTarget, "artist lookup failed", {{"artist_id", artist_id}, {"err", err}});
                // Only this path lengthens the streak: a caller at 2 goes to 3, and a refusal or a
                // completed search sets it back to 0.
                ++failure_streak;
                return ArtistStep::Failed;
            }
            log::warn(kEngineLogTarget, "artist lookup refused; no match", {{"artist_id", artist_id}, {"err", err}});
            failure_streak = 0;
            // A refusal is stored like an empty search, but it leaves `artists` alone and answers
            // with its own step, so the caller can tell them apart.
            if (auto stored = store_outcome(context, artist_id, std::nullopt); !stored)
                return tl::unexpected(std::move(stored.error()));
            return ArtistStep::StoredAfterRefusal;
        }
        proposal = choose_artist(*found, wanted);
    }
    failure_streak = 0;
    if (auto stored = store_outcome(context, artist_id, proposal); !stored)
        return tl::unexpected(std::move(stored.error()));
    // Reached only after the write succeeded, so a store error leaves the count unchanged.
    ++artists;
    return ArtistStep::Stored;
}

}  // namespace larkspin::enrichment::engine
