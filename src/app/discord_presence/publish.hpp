#pragma once
// Publishing a starting local track to the presence, with a cover Discord can
// fetch: from the album-metadata cache, or by enriching the album online at most
// once an hour per album and profile.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::discord_presence {

// The online album enrichment (start-up installs it as managed state: it lives
// above the player). Answers the album's cover address, none when the service
// has none, or the failure's text. Blocking.
struct AlbumCoverFetcher {
    std::function<tl::expected<std::optional<std::string>, std::string>(db::Pool& profile_pool,
                                                                          std::int64_t album_id)>
        fetch;
};

using EnrichKey = std::pair<std::int64_t, std::int64_t>;  // (profile id, album id)

// The memory of enrichments that found no cover: an entry counts for 3600 s.
void note_enrich_attempt(EnrichKey key);
bool recently_attempted(EnrichKey key);

// The cover for the track as publishing resolves it (steps after the presence
// answered that it is active). Blocking.
std::optional<std::string> resolve_cover(db::Pool& profile_pool, std::int64_t profile_id, std::int64_t track_id,
                                         const AlbumCoverFetcher* fetcher);

// The task of a track start: on the blocking pool, resolves the cover (only while
// the presence is active) and shows the track at position 0. Nothing happens
// without a managed presence. Returns at once.
void publish_track(const framework::AppHandle& app, std::string title, std::optional<std::string> artist,
                   std::optional<std::string> album, std::int64_t track_id, std::int64_t duration_ms);

}  // namespace larkspin::discord_presence
