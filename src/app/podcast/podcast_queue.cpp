/*
 * Filters a channel's episode rows into queue items in one pass, noting where the chosen episode
 * lands.
 */
#include "app/podcast/podcast_queue.hpp"

#include <string>

#include "app/podcast/episode_playback.hpp"

namespace larkspin::podcast::queue_build {

LocalQueue build_local_queue(const std::vector<store::EpisodeQueueRow>& rows, std::int64_t chosen_episode_id,
                             std::string_view channel_title, std::int64_t profile_id, bool streamable) {
    LocalQueue queue;
    bool found = false;
    for (const auto& row : rows) {
        const bool chosen = row.id == chosen_episode_id;
        // The chosen row skips this filter, even without a download or an enclosure.
        if (!chosen && !row.downloaded && !(streamable && row.has_enclosure)) continue;
        if (chosen && !found) {
            // Taken before the push, so it is the item's position after filtering: with rows 4, 5
            // and 6, row 4 dropped and 6 chosen, it is 1. A repeated id keeps the first.
            queue.index = queue.items.size();
            found = true;
        }
        queue::PodcastQueueItem item;
        item.home.value = queue::LocalEpisode{row.id, row.channel_id};
        item.duration_ms = row.duration_ms;
        item.title = playback::display_title(row.title, channel_title);
        item.channel_title = std::string(channel_title);
        item.profile_id = profile_id;
        queue.items.push_back(std::move(item));
    }
    return queue;
}

}  // namespace larkspin::podcast::queue_build
