#pragma once
// The one way similar-artist lists reach the shared cache: Last.fm's
// "artist.getsimilar" when a key is configured, else (or when Last.fm gives
// nothing) Deezer's related artists, stored in app.lastfm_similar for 30 days
// under the canonical name of the source artist. Blocking: it makes up to two
// requests one after the other and one statement; run it off the runtime.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/error.hpp"
#include "app/discovery/similar/raw_similar.hpp"
#include "core/metadata/deezer_client.hpp"
#include "core/metadata/lastfm_client.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::similar {

inline constexpr std::string_view kSimilarLogTarget = "larkspin_lib::commands::similar";
// How long a cached list, and a Deezer artist record written by the similar-artist
// pictures, stays fresh.
inline constexpr std::int64_t kSimilarCacheLifetimeMs = 2'592'000'000;

// The two services' settings (base addresses, offline predicate).
struct SimilarServices {
    metadata::LastfmConfig lastfm;
    metadata::DeezerConfig deezer;
};
// From the application settings of the running program. Blocking.
SimilarServices similar_services_for(const AppState& state);

// The artist whose similar artists are asked for.
struct SimilarSource {
    std::optional<std::int64_t> deezer_id;
    std::string name;
};
// The library artist `artist_id` as a source, none without its row. Blocking.
tl::expected<std::optional<SimilarSource>, DatabaseError> read_similar_source(db::Pool& pool, std::int64_t artist_id);

struct SimilarFetch {
    std::optional<std::int64_t> deezer_id;  // the source artist's, when known
    std::string name;                       // sent to the services unchanged
    std::string key;                        // canonical::canonicalize(name): the cache key
    std::optional<std::string> api_key;     // Last.fm; none skips Last.fm
    std::int64_t now_ms = 0;
};

// Every fetched entry (callers cut the list). Service failures are logged and
// give an empty list with nothing stored; a row is written for a non-empty
// Last.fm list or any Deezer related list, even an empty one. Fails only when
// writing the row fails (the database error).
tl::expected<std::vector<RawSimilar>, AppError> fetch_and_cache(const SimilarServices& services, db::Pool& pool,
                                                                const SimilarFetch& fetch);

}  // namespace larkspin::similar
