#pragma once
// The library artists similar to one artist, from the similar-artist list cached
// for the artist's canonical name in the application database ("app"), each
// cached name matched to library artists by canonical name. Blocking.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::similar {

// Ids in the order of the cached list, each once, never `artist_id` itself. An
// empty list when the artist, its name, the cached list or any match is missing,
// or when the cached list cannot be read; only a database failure is an error.
tl::expected<std::vector<std::int64_t>, DatabaseError> similar_artist_ids(db::Pool& pool, std::int64_t artist_id);

}  // namespace larkspin::similar
