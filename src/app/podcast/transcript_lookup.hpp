#pragma once
// The transcript of an episode as lines: the copy cached in the episode row when
// it reads, else the best of the feed's announced transcripts (at most four
// tried, best kind first), fetched, parsed and cached. Blocking: run it on the
// blocking pool.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/podcast/podcast_error.hpp"
#include "core/podcast/transcript_lines.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::podcast {

class PodcastFetcher;

// The look behind "podcast_episode_transcript" for the active profile.
tl::expected<EpisodeTranscript, PodcastError> episode_transcript(const AppState& state, const PodcastFetcher& fetcher,
                                                                 std::int64_t episode_id);

}  // namespace larkspin::podcast
