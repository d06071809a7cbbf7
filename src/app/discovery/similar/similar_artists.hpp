#pragma once
// The similar artists of the artist page: the user's own list for a library
// artist, else the shared cache (fresh rows online, any row offline), else a new
// fetch; each entry linked to the library artist of the same canonical name and
// given a picture from the shared Deezer artist records, searched on Deezer for
// the first entries that have none yet. Blocking; run on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/discovery/similar/fetch_and_cache.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::similar {

// The most entries an answer holds (also the most custom entries used and the
// entries whose pictures are searched).
inline constexpr std::size_t kSimilarAnswerMost = 12;
inline constexpr std::string_view kCustomSource = "custom";

struct SimilarArtist {
    std::string name;
    float match_score = 0.0F;
    std::optional<std::string> picture_url;   // never a placeholder picture
    std::optional<std::string> picture_path;  // a file that existed during the call
    std::optional<std::int64_t> library_artist_id;
    std::string source;  // "lastfm", "deezer" or "custom"
    bool operator==(const SimilarArtist&) const = default;
};
constexpr auto describe(wire::Tag<SimilarArtist>) {
    using S = SimilarArtist;
    return wire::record<S>("SimilarArtist", wire::field("name", &S::name), wire::field("match_score", &S::match_score),
                           wire::field("picture_url", &S::picture_url), wire::field("picture_path", &S::picture_path),
                           wire::field("library_artist_id", &S::library_artist_id), wire::field("source", &S::source));
}

// The body both commands share, on the active profile's pool. Fails with the
// database error of its statements or of the cache write; service failures only
// shorten the answer.
tl::expected<std::vector<SimilarArtist>, AppError> similar_artists(const AppState& state, db::Pool& pool,
                                                                   const SimilarServices& services,
                                                                   const std::filesystem::path& metadata_artwork,
                                                                   const SimilarSource& source);

// For the library artist `artist_id`: its own list when it has one (no cache, no
// network), else similar_artists; [] for an id without a row.
tl::expected<std::vector<SimilarArtist>, AppError> get_similar_artists(const AppState& state, std::int64_t artist_id);
// For a name without a library row; [] for a blank name.
tl::expected<std::vector<SimilarArtist>, AppError> get_similar_artists_by_name(const AppState& state,
                                                                               const std::string& name);

}  // namespace larkspin::similar
