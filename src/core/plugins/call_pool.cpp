#include "core/plugins/call_pool.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace larkspin::plugins {

PluginCallPool::~PluginCallPool() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    threads_.stop_and_join();
    std::deque<Queued> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(queue_);
    }
    for (auto& q : left) {
        if (q.job.abandon) q.job.abandon();
    }
}

std::optional<std::uint64_t> PluginCallPool::submit(Job job) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return std::nullopt;
        ticket = next_ticket_++;
        queue_.push_back(Queued{ticket, std::move(job)});
        if (!staff_queue()) {
            // No thread could be started and none exists: the call would never run.
            queue_.pop_back();
            return std::nullopt;
        }
    }
    wake_.notify_all();
    return ticket;
}

std::size_t PluginCallPool::runnable_plugins() const {
    std::set<std::string_view> runnable;
    for (const auto& q : queue_) {
        if (!busy_.contains(q.job.plugin_id)) runnable.insert(q.job.plugin_id);
    }
    return runnable.size();
}

bool PluginCallPool::staff_queue() {
    while (free_threads_ < runnable_plugins()) {
        // Starting under the lock is safe: the new thread waits for it before its
        // first look at the queue, and counts as free until it takes a call.
        if (!threads_.start("plugin-call", [this](std::stop_token stop) { work(stop); })) break;
        ++free_threads_;
    }
    // A thread that cannot be started leaves the call to one that ends its own.
    return threads_.size() > 0;
}

bool PluginCallPool::cancel(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& q) { return q.ticket == ticket; });
    if (it == queue_.end()) return false;
    queue_.erase(it);
    return true;
}

std::size_t PluginCallPool::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::optional<PluginCallPool::Queued> PluginCallPool::take_runnable() {
    const auto it = std::find_if(queue_.begin(), queue_.end(),
                                 [&](const Queued& q) { return !busy_.contains(q.job.plugin_id); });
    if (it == queue_.end()) return std::nullopt;
    Queued taken = std::move(*it);
    queue_.erase(it);
    busy_.insert(taken.job.plugin_id);
    return taken;
}

void PluginCallPool::work(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::optional<Queued> next;
        // Once stopping, nothing queued starts: it is abandoned instead.
        wake_.wait(lock, stop, [&] { return stopped_ || (next = take_runnable()).has_value(); });
        if (!next) return;
        --free_threads_;
        lock.unlock();
        next->job.run();
        const std::string plugin_id = std::move(next->job.plugin_id);
        next.reset();  // the job's captures go before the plug-in counts as free
        lock.lock();
        ++free_threads_;
        busy_.erase(plugin_id);
        // Another thread may be waiting for exactly this plug-in.
        wake_.notify_all();
    }
}

}  // namespace larkspin::plugins
