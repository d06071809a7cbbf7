#pragma once
// The artist page's online information: by name alone, or for a library artist
// with the profile's own artwork, backdrop and biography laid over it and the
// Deezer id remembered on the artist row. Blocking; run on the blocking pool.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/metadata/artist_enrichment.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::metadata {

// enrich_artist with the Deezer id the shared cache knows for `name` (any letter
// case), else a search by name. Fails with "no profile is currently active" and
// on database errors of the enrichment.
tl::expected<ArtistEnrichment, AppError> enrich_artist_by_name(const AppState& state, const std::string& name);

// enrich_artist for the artist row `artist_id`, with the profile's overrides. An
// id without a row answers every field empty and writes nothing.
tl::expected<ArtistEnrichment, AppError> enrich_artist_deezer(const AppState& state, std::int64_t artist_id);

}  // namespace larkspin::metadata
