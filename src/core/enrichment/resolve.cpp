/*
 * Tries a direct lookup of the tagged release first and falls back to a scored search. The search
 * hits are ranked on their summary fields alone, so that full lookups go only to the strongest
 * few. Each release fetched in full becomes a proposal, and the best proposal is returned together
 * with its release. A client error at any step ends the run, even when a usable match was already
 * held.
 */
#include "core/enrichment/resolve.hpp"

#include <algorithm>

namespace larkspin::enrichment::resolve {
namespace {

// Borrows the hit: the pointer leads into the caller's vector, which must outlive the candidate
// unchanged.
struct RankedCandidate {
    const mb::ReleaseSummary* hit = nullptr;
    double score = 0;
};

std::vector<RankedCandidate> best_candidates(const PendingAlbum& album, const std::vector<mb::ReleaseSummary>& hits) {
    const MatcherAlbum local = album_match::to_match_album(album);
    std::vector<RankedCandidate> kept;
    for (const auto& hit : hits) {
        const double score = matching::score_candidate(local, hit.title, mb::credit_text(hit.artist_credit),
                                                       hit.track_count);
        if (score >= kMinCandidateScore) kept.push_back({&hit, score});
    }
    // Stable, so hits with equal scores keep their search order: 0.7, 0.9, 0.7 becomes second,
    // first, third. That order decides which hits survive the cut below.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const RankedCandidate& a, const RankedCandidate& b) { return a.score > b.score; });
    if (kept.size() > kMaxFullLookups) kept.resize(kMaxFullLookups);
    return kept;
}

// A lower tier value wins whatever the scores; the score decides only within a tier, and a full
// tie keeps the earlier candidate.
bool better(const AlbumProposal& candidate, const std::optional<ResolvedRelease>& best) {
    if (!best) return true;
    if (candidate.tier != best->proposal.tier) return candidate.tier < best->proposal.tier;
    return candidate.score > best->proposal.score;
}

}  // namespace

tl::expected<std::optional<ResolvedRelease>, metadata::ProviderError> resolve_release(
    const mb::MusicbrainzClient& client, const PendingAlbum& album, const std::optional<std::string>& tagged_release) {
    if (tagged_release) {
        auto release = client.lookup_release(*tagged_release);
        if (!release) return tl::unexpected(std::move(release.error()));
        // An id that yields no release falls through to the search. One that does is returned
        // whatever tier its proposal has.
        if (*release) {
            auto proposal = album_match::build_album_proposal(album, **release, true);
            return std::optional<ResolvedRelease>(ResolvedRelease{std::move(proposal), std::move(**release)});
        }
    }
    const std::optional<std::string_view> artist =
        album.artist ? std::optional<std::string_view>(*album.artist) : std::nullopt;
    auto hits = client.search_releases(album.title, artist, kSearchLimit);
    if (!hits) return tl::unexpected(std::move(hits.error()));
    std::optional<ResolvedRelease> best;
    for (const auto& candidate : best_candidates(album, *hits)) {
        auto release = client.lookup_release(candidate.hit->id);
        if (!release) return tl::unexpected(std::move(release.error()));
        // A skipped candidate still uses up one of the limited lookups; no further hit replaces
        // it.
        if (!*release) continue;
        auto proposal = album_match::build_album_proposal(album, **release, false);
        if (proposal.tier == MatchTier::NoMatch || !better(proposal, best)) continue;
        const bool confident = proposal.tier == MatchTier::Confident;
        best = ResolvedRelease{std::move(proposal), std::move(**release)};
        if (confident) break;
    }
    return best;
}

}  // namespace larkspin::enrichment::resolve
