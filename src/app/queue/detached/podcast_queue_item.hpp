#pragma once
// One entry of the podcast-episode queue: which episode (an episode of a
// subscribed feed or one held on the companion server), its declared length, the
// titles shown for it and the profile it was queued under. Playback and position
// saving refuse to touch another profile's database with it.
#include <cstdint>
#include <optional>
#include <string>

#include "app/queue/detached/episode_home.hpp"

namespace larkspin::queue {

struct PodcastQueueItem {
    queue::EpisodeHome home;
    std::optional<std::int64_t> duration_ms;
    std::string title;  // the display title: the episode's, else the channel's
    std::string channel_title;
    std::int64_t profile_id = 0;

    bool operator==(const PodcastQueueItem&) const = default;
};

}  // namespace larkspin::queue
