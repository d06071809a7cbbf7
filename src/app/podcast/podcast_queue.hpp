#pragma once
// The podcast queue of an episode of a subscribed feed: the playable episodes of
// its channel around it, so that next and previous walk the channel. Pure.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/podcast/store_rows.hpp"
#include "app/queue/detached/podcast_queue_item.hpp"

namespace larkspin::podcast::queue_build {

struct LocalQueue {
    std::vector<queue::PodcastQueueItem> items;
    std::size_t index = 0;  // of the chosen episode; 0 when it is not among them
};

// Keeps, in the rows' order, the chosen episode, every downloaded one and, when
// `streamable` (podcasts on and online), every one with an enclosure.
LocalQueue build_local_queue(const std::vector<store::EpisodeQueueRow>& rows, std::int64_t chosen_episode_id,
                             std::string_view channel_title, std::int64_t profile_id, bool streamable);

}  // namespace larkspin::podcast::queue_build
