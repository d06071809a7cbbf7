#include "core/plugins/call_pool.hpp"

#include <algorithm>
#include <utility>

namespace larkspin::plugins {

PluginCallPool::PluginCallPool(std::size_t threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        // A pool that got fewer threads than asked still runs every call, only later.
        (void)threads_.start("plugin-call", [this](std::stop_token stop) { work(stop); });
    }
}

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
    }
    wake_.notify_all();
    return ticket;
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
        lock.unlock();
        next->job.run();
        const std::string plugin_id = std::move(next->job.plugin_id);
        next.reset();  // the job's captures go before the plug-in counts as free
        lock.lock();
        busy_.erase(plugin_id);
        // Another thread may be waiting for exactly this plug-in.
        wake_.notify_all();
    }
}

}  // namespace larkspin::plugins
