#pragma once
// The warm-up of one artist's similar-artist list before a reader that never
// fetches (the library lookup) uses it. Blocking.
#include <cstdint>

namespace larkspin {
class AppState;
}

namespace larkspin::similar {

// Fetches and stores the list of the library artist `artist_id` when its cache
// row is missing or expired. Never fails: a missing profile, artist or name, a
// failing statement or fetch ends it silently.
void ensure_similar_cached(const AppState& state, std::int64_t artist_id);

}  // namespace larkspin::similar
