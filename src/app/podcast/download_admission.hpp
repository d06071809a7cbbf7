#pragma once
// Admission to the one process-wide queue of podcast episode downloads: requests
// from every profile, taken one at a time, in order, by a single worker task.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::podcast {

// One requested download. Two entries are the same download when profile and
// episode match; the channel only travels along for the worker.
struct DownloadEntry {
    std::int64_t profile_id = 0;
    std::int64_t channel_id = 0;
    std::int64_t episode_id = 0;

    bool same_download(const DownloadEntry& other) const {
        return profile_id == other.profile_id && episode_id == other.episode_id;
    }
};

// The entry the worker downloads now, with the token that cancels it.
struct CurrentDownload {
    DownloadEntry entry;
    std::stop_source cancel;
};

// One per process, shared by the podcast commands (any runtime thread) and the
// worker; every member is guarded by its mutex, which is held only for the
// bookkeeping, never across an event or the worker's start.
class DownloadQueue {
public:
    // Starts the download worker as a detached task with its own copy of the
    // handle; called without the lock held, at most once while a worker runs.
    using StartWorker = std::function<void(framework::AppHandle)>;

    explicit DownloadQueue(StartWorker start_worker);
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // Queues the download unless the same one waits or runs. A new entry of the
    // active profile is announced as "queued" on "podcast:download" (entries of
    // other profiles queue silently); the worker is started when none runs.
    void enqueue(const framework::AppHandle& app, const DownloadEntry& entry);

    // The worker's side: drops the previous download's token, makes the oldest
    // waiting entry current with a fresh token and returns it; with nothing
    // waiting, clears the worker flag and returns none (the worker then ends).
    std::optional<CurrentDownload> take_next();

private:
    std::mutex mutex_;
    std::deque<DownloadEntry> pending_;
    std::optional<CurrentDownload> current_;
    bool worker_running_ = false;
    StartWorker start_worker_;
};

}  // namespace larkspin::podcast
