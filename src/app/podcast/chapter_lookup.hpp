#pragma once
// Which chapters an episode has: from its chapters document, from the feed's
// inline chapters, or from the ID3 chapter frames of its audio (the downloaded
// file, else the first MiB of the enclosure), in that order of preference. What
// was found is cached in the episode row for a day; a look blocked by offline
// mode or disabled podcasts, or met by a passing failure, caches nothing.
// Blocking: run it on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/podcast/podcast_error.hpp"
#include "core/podcast/chapter_cache.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::podcast {

class PodcastFetcher;

// Whether the fetches for a channel must stay on public addresses: yes unless its
// own feed address is a usable one on a private or local host.
bool classify_link(const std::optional<std::string>& feed_url);

// The look behind "podcast_episode_chapters" for the active profile; `again`
// looks anew even when the cache is young; a cached chapters document is kept
// past its day unless `again` asks, and when the look to replace it is blocked or
// meets a passing failure.
tl::expected<EpisodeChapters, PodcastError> episode_chapters(const AppState& state, const PodcastFetcher& fetcher,
                                                             std::int64_t episode_id, bool again);

}  // namespace larkspin::podcast
