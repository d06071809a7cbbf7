#pragma once
// One release-group search of the release radar: a single GET through the
// radar's MusicBrainz client, the answer classified the way the scan reacts to
// it. No throttle turn and no retry here: the scan takes its turn before and
// decides on a slow-down itself. Blocks the calling thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/playlists/release_radar/matching.hpp"
#include "core/metadata/musicbrainz_release_client.hpp"

namespace larkspin::release_radar::musicbrainz {

inline constexpr std::uint64_t kSearchAnswerCap = 2'097'152;
inline constexpr std::string_view kReleaseGroupsAsked = "50";

struct LookupFailure {
    enum class Kind : std::uint8_t {
        Transport,    // sending or reading failed
        RateLimited,  // 429 or 503
        Status,       // any other status outside 2xx
        TooLarge,     // the body passed the cap
        Parse,        // not a release-group search answer
    };
    Kind kind = Kind::Transport;
    std::string text;
    std::optional<std::chrono::seconds> retry_after;  // RateLimited: the answer's Retry-After
};

// GET <base>/release-group?query=<search_query>&fmt=json&limit=50 with
// "Accept: application/json"; the candidates of a 2xx answer.
tl::expected<std::vector<RadarCandidate>, LookupFailure> search_release_groups(
    const metadata::musicbrainz::MusicbrainzReleaseClient& client, const ArtistQuery& artist,
    std::string_view window_start);

}  // namespace larkspin::release_radar::musicbrainz
