#pragma once
// What the public services know about one library artist: the Deezer identity,
// picture and fan count, a biography from the source the user chose (Last.fm or
// TheAudioDB) and a TheAudioDB backdrop. The answers are kept for every profile
// in "app.metadata_artist" (30 days; one hour when the biography service could
// not be reached), and the pictures in the shared metadata-artwork folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::metadata {

// The artist page's online part. Paths name files that existed when the answer
// was made; the three artwork paths and has_custom_background are the profile's
// own (filled by the commands, never by enrich_artist).
struct ArtistEnrichment {
    std::optional<std::int64_t> deezer_id;
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_path;
    std::optional<std::string> picture_path_1x;
    std::optional<std::string> picture_path_2x;
    std::optional<std::int64_t> fans_count;
    std::optional<std::string> bio_short;
    std::optional<std::string> bio_full;
    std::optional<std::string> background_url;
    std::optional<std::string> background_path;
    bool has_custom_background = false;
    std::optional<std::string> artwork_path;
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;

    bool operator==(const ArtistEnrichment&) const = default;
};

// Every key on every answer, null for a missing value.
constexpr auto describe(wire::Tag<ArtistEnrichment>) {
    using E = ArtistEnrichment;
    return wire::record<E>(
        "ArtistEnrichment", wire::field("deezer_id", &E::deezer_id), wire::field("picture_url", &E::picture_url),
        wire::field("picture_path", &E::picture_path), wire::field("picture_path_1x", &E::picture_path_1x),
        wire::field("picture_path_2x", &E::picture_path_2x), wire::field("fans_count", &E::fans_count),
        wire::field("bio_short", &E::bio_short), wire::field("bio_full", &E::bio_full),
        wire::field("background_url", &E::background_url), wire::field("background_path", &E::background_path),
        wire::field("has_custom_background", &E::has_custom_background),
        wire::field("artwork_path", &E::artwork_path), wire::field("artwork_path_1x", &E::artwork_path_1x),
        wire::field("artwork_path_2x", &E::artwork_path_2x));
}

// The artist known to Deezer as `deezer_id` (else looked up by `local_name`),
// from a fresh cache row or from the services one after another, the cache row
// written after a service round. Only database errors fail it: a service failure
// is logged at WARN and leaves its part of the answer empty; offline, a stale
// row answers only the id. Blocking (requests, downloads, statements).
tl::expected<ArtistEnrichment, AppError> enrich_artist(const AppState& state, db::Pool& profile_pool,
                                                       std::optional<std::int64_t> deezer_id,
                                                       std::string_view local_name);

}  // namespace larkspin::metadata
