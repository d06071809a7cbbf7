#pragma once
// The three play queues that live beside the library queue, held together so that
// whatever starts a different kind of playback (a stream, the library queue) can
// end all of them at once: the queue of files opened from outside the library, the
// podcast-episode queue and the companion server's play queue. One instance,
// created by start-up and kept as managed state. Any thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/queue/detached/podcast_queue_item.hpp"
#include "app/queue/detached/remote_queue_track.hpp"
#include "app/queue/detached_session.hpp"

namespace larkspin::queue {

struct DetachedQueues {
    std::shared_ptr<DetachedSession<std::filesystem::path>> external_session =
        std::make_shared<DetachedSession<std::filesystem::path>>();
    std::shared_ptr<DetachedSession<PodcastQueueItem>> podcast_session =
        std::make_shared<DetachedSession<PodcastQueueItem>>();
    std::shared_ptr<DetachedSession<RemoteQueueTrack>> remote_session =
        std::make_shared<DetachedSession<RemoteQueueTrack>>();

    // The companion server's queue first, then the files, then the podcast episodes.
    void clear_all() const {
        remote_session->clear();
        external_session->clear();
        podcast_session->clear();
    }
};

}  // namespace larkspin::queue
