/*
 * Resets the active download and the running flag under one lock, so no thread sees only one
 * changed.
 */
#include "app/podcast/download_worker_exit.hpp"

namespace larkspin::podcast::podcast_download {

void worker_exit(DownloadQueueState& queue) {
    const std::lock_guard lock(queue.mutex);
    queue.active.reset();
    queue.worker_running = false;
}

}  // namespace larkspin::podcast::podcast_download
