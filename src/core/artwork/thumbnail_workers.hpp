#pragma once
// The small pool of threads ("larkspin-thumbs") that makes thumbnails in the
// background, so a scan that finds hundreds of covers never starts hundreds of
// threads. The application state owns the one pool of the process; while it
// lives, thumbnails::spawn_thumbnail_job hands it every job.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace larkspin::thumbnails {

// A job: makes one artwork's thumbnails, and gives up early once `stop` is
// requested, leaving no thumbnail half written.
using ThumbnailJob = std::function<void(std::stop_token stop)>;

// Shared by every thread that queues thumbnails; its workers are joined by its
// destructor. Jobs run in the order they were queued.
class ThumbnailWorkers {
public:
    // One: each worker holds a decoded cover and an allocator arena of its own,
    // and a second one made a first scan's peak about 5 MiB higher; thumbnails
    // are background work nobody waits for (a listing finds a missing one absent).
    static constexpr std::size_t kThreads = 1;
    static constexpr std::size_t kQueueLimit = 64;

    // Starts `threads` workers (at least one) and becomes the pool that
    // spawn_thumbnail_job uses (the newest one while several live, as in tests).
    // The program's stop (base::program_stop_token) begins the pool's stop at
    // once: the waiting jobs are dropped and the running ones told to give up
    // while the rest of the exit goes on, so that the join in stop() finds the
    // workers done. A worker runs at background priority and gets little of a
    // loaded machine: told only at the join, one strip of a large cover kept
    // the exit for more than half a second.
    explicit ThumbnailWorkers(std::size_t threads = kThreads, std::size_t queue_limit = kQueueLimit);
    // stop(), then no longer the pool that spawn_thumbnail_job uses.
    ~ThumbnailWorkers();
    ThumbnailWorkers(const ThumbnailWorkers&) = delete;
    ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

    // Queues `job` under `key` unless a job with that key is waiting or running
    // (every track of an album offers the same cover). Blocks while the queue is
    // full. False (and `job` is dropped) once stop() has begun or for a duplicate.
    // Any thread but a worker's own.
    bool queue(std::string key, ThumbnailJob job);

    // As queue, but a full queue takes the job all the same: for the savers of a
    // scan, which must not wait on pictures (one first scan can find thousands of
    // covers, each far slower to shrink than its file is to read).
    bool queue_without_waiting(std::string key, ThumbnailJob job);

    // Stops taking jobs, drops every waiting one, asks the running jobs to stop
    // (each gives up between its steps, or within a strip of the picture it is
    // decoding) and joins the workers: however much is queued, the exit waits
    // for one strip of work per worker, not for the queue. Nothing half-made is
    // left: a thumbnail file appears whole or not at all. A dropped thumbnail
    // stays missing until a later pass makes it: the next scan's folder-cover
    // pass (covers beside the tracks), the next read of the file that holds it,
    // or "regenerate_thumbnails". Idempotent; any thread but a worker's own.
    void stop();

    // Jobs waiting or running now.
    std::size_t pending() const;

private:
    // A first scan can keep tens of thousands of jobs waiting, so a job names its
    // key by the entry in keys_ (kept until the job ends) instead of a copy.
    struct Job {
        std::set<std::string>::const_iterator key;
        ThumbnailJob run;
    };

    // False for a duplicate key or once stopping; else queued. Under the lock.
    bool push_locked(std::string key, ThumbnailJob job);
    // The part of stop() that never waits: no more jobs, the waiting ones
    // dropped (counted for stop() to log), the running ones told to stop, the
    // idle workers woken to end. Any thread, the program stop's callback among them.
    void begin_stop() noexcept;

    struct StopAtExit {
        ThumbnailWorkers* workers;
        void operator()() const noexcept { workers->begin_stop(); }
    };

    void work();

    const std::size_t queue_limit_;
    mutable std::mutex mutex_;
    std::condition_variable job_ready_;   // a worker waits for a job or the stop
    std::condition_variable space_free_;  // a full queue's caller waits for room
    std::deque<Job> queue_;
    std::set<std::string> keys_;  // of the jobs waiting or running
    bool stopping_ = false;
    std::stop_source stop_;  // requested by stop(); every running job holds its token
    std::size_t dropped_ = 0;  // jobs the stop dropped, not logged yet; under the lock
    std::vector<std::thread> workers_;  // started after the state above is built
    // Last: registered once the workers exist, and gone before anything else is.
    std::optional<std::stop_callback<StopAtExit>> stop_at_exit_;
};

// Queues `job` on the newest living pool without waiting for room (see
// ThumbnailWorkers::queue_without_waiting); with no pool alive (tools and tests
// without an application state) it runs on the calling thread before this
// returns, with a token that is never stopped.
void run_in_background(std::string key, ThumbnailJob job);

}  // namespace larkspin::thumbnails
