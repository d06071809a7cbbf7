#pragma once
// Admission to the one process-wide queue of podcast episode downloads: requests
// from every profile, taken one at a time, in order, by a single worker task.
#include <functional>
#include <optional>
#include <vector>

#include "app/podcast/cancel_signal.hpp"
#include "app/podcast/download_queue_state.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::podcast {

// The entry the worker downloads now, with the receiving side of its cancel
// signal (it wakes on a cancel request and when the queue drops the download)
// and a second sender for the cancel action of the download's task entry.
struct CurrentDownload {
    DownloadJob entry;
    CancelReceiver cancel;
    CancelSender signal;
};

// One profile's part of the queue, front first.
struct DownloadQueueSnapshot {
    bool active = false;                  // a download of this profile runs now
    std::int64_t current_episode_id = 0;  // its episode, when `active`
    std::vector<std::int64_t> queued;     // this profile's waiting episodes
    bool operator==(const DownloadQueueSnapshot&) const = default;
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
    void enqueue(const framework::AppHandle& app, const DownloadJob& entry);

    // The worker's side: drops the previous download's signal, makes the oldest
    // waiting entry current with a fresh signal and returns it; with nothing
    // waiting, clears the worker flag and returns none (the worker then ends).
    std::optional<CurrentDownload> next_job();

    // Removes the waiting requests of that episode and profile and answers true;
    // when none waited but that download runs, raises its cancel signal and
    // answers false. Sends no event: the caller reports a removal, the worker
    // the end of a running download.
    bool cancel(std::int64_t profile_id, std::int64_t episode_id);

    // Removes the waiting requests of a channel (answering them, in order) and
    // raises the cancel signal of its running download. For an unsubscribe.
    std::vector<DownloadJob> cancel_channel(std::int64_t profile_id, std::int64_t channel_id);

    // The profile's running and waiting downloads, read under the lock.
    DownloadQueueSnapshot snapshot(std::int64_t profile_id) const;

    // Whether that profile's download of that episode runs now.
    bool is_running(std::int64_t profile_id, std::int64_t episode_id) const;

    // The last step of a worker that leaves before it found the queue empty (it
    // failed or was torn down early): the next request starts a new worker.
    void worker_exited();

private:
    mutable DownloadQueueState state_;
    StartWorker start_worker_;
};

// One worker's run over the queue: it takes the jobs in turn. A run that ends
// any other way than by finding the queue empty (an exception, a start torn
// down) gives the queue back on its way out, so the next request starts a new
// worker. A run that found the queue empty lets go of nothing: next_job cleared
// the flag under the lock, and a request since may already have started the
// next worker, whose download and flag are not this run's to end.
class WorkerTurn {
public:
    explicit WorkerTurn(DownloadQueue& queue) : queue_(queue) {}
    WorkerTurn(const WorkerTurn&) = delete;
    WorkerTurn& operator=(const WorkerTurn&) = delete;
    ~WorkerTurn();

    std::optional<CurrentDownload> next();

private:
    DownloadQueue& queue_;
    bool found_empty_ = false;
};

}  // namespace larkspin::podcast
