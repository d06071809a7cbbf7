#pragma once
// The last step of the podcast download worker, on every way out (done, failed
// or torn down early), so that the queue never believes a worker still runs.
#include "app/podcast/download_queue_state.hpp"

namespace larkspin::podcast::podcast_download {

// Drops the active download with its cancel sender (waking every receiver when
// it was the last one) and clears the worker-running flag, so that the next
// request starts a new worker. Waiting downloads stay queued. Never fails.
void worker_exit(DownloadQueueState& queue);

}  // namespace larkspin::podcast::podcast_download
