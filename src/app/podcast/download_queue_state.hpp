#pragma once
// The bookkeeping of the process-wide podcast download queue: the waiting
// downloads in request order, the one being downloaded with the sender of its
// cancel signal, and whether a worker runs.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "app/podcast/cancel_signal.hpp"

namespace larkspin::podcast {

// One requested download. Two entries are the same download when profile and
// episode match; the channel only travels along for the worker.
struct DownloadJob {
    std::int64_t profile_id = 0;
    std::int64_t channel_id = 0;
    std::int64_t episode_id = 0;

    bool same_download(const DownloadJob& other) const {
        return profile_id == other.profile_id && episode_id == other.episode_id;
    }
};

// The download the worker runs now. Dropping `cancel` (its last sender) closes
// the signal and wakes whatever waits on it.
struct ActiveDownload {
    DownloadJob entry;
    CancelSender cancel;
};

// One per process, shared by the download requests (any runtime thread) and the
// worker. Every member is guarded by `mutex`, held only for the bookkeeping.
struct DownloadQueueState {
    std::mutex mutex;
    std::deque<DownloadJob> pending;
    std::optional<ActiveDownload> active;
    // Set by a request that starts the worker; cleared when the worker ends.
    bool worker_running = false;
};

}  // namespace larkspin::podcast
