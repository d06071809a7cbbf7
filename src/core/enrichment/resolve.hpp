#pragma once
// Finding the MusicBrainz release that best matches one library album: a
// release the album's own tags name is trusted; otherwise a search by title and
// artist, a cheap pre-ranking of its hits and at most three full lookups.
// Blocking (every request takes its turn on the shared throttle).
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/enrichment/album_match.hpp"
#include "core/metadata/musicbrainz_client.hpp"
#include "core/metadata/provider_error.hpp"

namespace larkspin::enrichment {

inline constexpr std::uint32_t kSearchLimit = 10;
inline constexpr double kMinCandidateScore = 0.5;
inline constexpr std::size_t kMaxFullLookups = 3;

// The proposal with the release it was built from.
struct ResolvedRelease {
    AlbumProposal proposal;
    mb::Release release;
};

namespace resolve {

// None when no acceptable release was found; a request error ends the
// resolution without a partial result.
tl::expected<std::optional<ResolvedRelease>, metadata::ProviderError> resolve_release(
    const mb::MusicbrainzClient& client, const PendingAlbum& album, const std::optional<std::string>& tagged_release);

}  // namespace resolve
}  // namespace larkspin::enrichment
