#pragma once
// One artist of the background pass: a MusicBrainz search for its name, the
// candidate whose name matches, its score, and the outcome stored for the user
// to review (an artist is never applied on its own: a name is too ambiguous) or
// as no match. Also which failures count towards the pass's failure streak.
// Blocking.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/engine_context.hpp"
#include "core/enrichment/album_store.hpp"

namespace larkspin::enrichment::engine {

enum class ArtistStep : std::uint8_t {
    Stored,             // a proposal or a no-match decision
    StoredAfterRefusal, // no match, MusicBrainz refused the name
    Failed,             // nothing written; tried again by the next pass
};

// The search results' artist candidates reduced to a proposal: the first whose
// name has the wanted comparison form, else the first credit extension of it;
// its score over 100, lowered to 60 % when several candidates carry the name
// exactly. None when nothing matches.
std::optional<ArtistProposal> choose_artist(std::span<const metadata::musicbrainz::ArtistSummary> candidates,
                                            std::string_view wanted);

// Updates `failure_streak` (0 unless the request failed, then one more) and
// `artists` (one more for a decision stored on the normal path). A store error
// is the only error.
tl::expected<ArtistStep, AppError> lookup_artist(std::int64_t artist_id, std::string_view name,
                                                 const EngineContext& context, const EngineClients& clients,
                                                 std::uint32_t& failure_streak, std::uint32_t& artists);

}  // namespace larkspin::enrichment::engine
