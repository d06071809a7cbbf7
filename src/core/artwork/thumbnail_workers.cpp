#include "core/artwork/thumbnail_workers.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/base/program_stop.hpp"
#include "core/base/thread_name.hpp"
#include "core/base/thread_priority.hpp"
#include "core/logging/log.hpp"

namespace larkspin::thumbnails {

namespace {

constexpr std::string_view kThumbnailThreadName = "larkspin-thumbs";
constexpr std::string_view kThumbnailWorkersLogTarget = "larkspin::artwork::thumbnails";

// The pools alive now, newest last. Callers queue while holding the lock, so a
// pool cannot be destroyed under a caller that found it.
struct LivePools {
    std::mutex mutex;
    std::vector<ThumbnailWorkers*> pools;
};

LivePools& live_pools() {
    // Never destroyed: a pool outliving the static objects still finds it.
    static auto* const pools = new LivePools;
    return *pools;
}

}  // namespace

ThumbnailWorkers::ThumbnailWorkers(std::size_t threads, std::size_t queue_limit)
    : queue_limit_(std::max<std::size_t>(queue_limit, 1)) {
    const std::size_t count = std::max<std::size_t>(threads, 1);
    workers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
    {
        auto& live = live_pools();
        std::lock_guard lock(live.mutex);
        live.pools.push_back(this);
    }
    stop_at_exit_.emplace(base::program_stop_token(), StopAtExit{this});
}

ThumbnailWorkers::~ThumbnailWorkers() {
    // Waits for a callback running on another thread; none can start after it.
    stop_at_exit_.reset();
    {
        auto& live = live_pools();
        std::lock_guard lock(live.mutex);
        std::erase(live.pools, this);
    }
    stop();
}

bool ThumbnailWorkers::push_locked(std::string key, ThumbnailJob job) {
    if (stopping_) return false;
    const auto [entry, added] = keys_.insert(std::move(key));
    if (!added) return false;
    queue_.push_back(Job{entry, std::move(job)});
    return true;
}

bool ThumbnailWorkers::queue(std::string key, ThumbnailJob job) {
    {
        std::unique_lock lock(mutex_);
        if (keys_.contains(key)) return false;
        space_free_.wait(lock, [&] { return stopping_ || queue_.size() < queue_limit_; });
        if (!push_locked(std::move(key), std::move(job))) return false;
    }
    job_ready_.notify_one();
    return true;
}

bool ThumbnailWorkers::queue_without_waiting(std::string key, ThumbnailJob job) {
    {
        std::lock_guard lock(mutex_);
        if (!push_locked(std::move(key), std::move(job))) return false;
    }
    job_ready_.notify_one();
    return true;
}

void ThumbnailWorkers::begin_stop() noexcept {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            dropped_ = queue_.size();
            for (const auto& job : queue_) keys_.erase(job.key);
            queue_.clear();
        }
    }
    stop_.request_stop();
    job_ready_.notify_all();
    space_free_.notify_all();
}

void ThumbnailWorkers::stop() {
    begin_stop();
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        dropped = std::exchange(dropped_, 0);
    }
    // Logged here rather than in begin_stop: the program stop's callbacks run
    // one after another on the thread that raised it, and a log line can wait
    // on a busy disk.
    if (dropped > 0)
        log::info(kThumbnailWorkersLogTarget, "thumbnail jobs dropped at the stop", {{"count", dropped}});
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

std::size_t ThumbnailWorkers::pending() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
}

void ThumbnailWorkers::work() {
    base::set_current_thread_name(kThumbnailThreadName);
    // Nobody waits for a thumbnail, while a scan that finds thousands of covers
    // waits for every core it can get; the image library's own worker threads,
    // started from here, run at this priority too.
    (void)base::lower_current_thread_to_background();
    std::unique_lock lock(mutex_);
    for (;;) {
        job_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;  // the stop dropped what was waiting
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        space_free_.notify_one();
        try {
            job.run(stop_.get_token());
        } catch (const std::exception& e) {
            log::warn(kThumbnailWorkersLogTarget, "thumbnail job failed", {{"error", e.what()}, {"key", *job.key}});
        }
        lock.lock();
        keys_.erase(job.key);
    }
}

void run_in_background(std::string key, ThumbnailJob job) {
    {
        auto& live = live_pools();
        std::lock_guard lock(live.mutex);
        if (!live.pools.empty()) {
            live.pools.back()->queue_without_waiting(std::move(key), std::move(job));
            return;
        }
    }
    job(std::stop_token{});
}

}  // namespace larkspin::thumbnails
