#include "app/plugins/plugin_locks.hpp"

#include <utility>

namespace larkspin::plugins {

namespace {

// Passes the lock on once: when the job it rides with returns, or else when the
// job is let go (it threw, or was dropped without running).
struct TurnEnd {
    std::shared_ptr<PluginLock> lock;
    void release() {
        if (auto held = std::exchange(lock, nullptr)) held->unlock();
    }
    ~TurnEnd() { release(); }
};

}  // namespace

void PluginLock::lock() {
    auto woken = std::make_shared<std::promise<void>>();
    auto turn = woken->get_future();
    {
        std::lock_guard lock(mutex_);
        if (!held_) {
            held_ = true;
            return;
        }
        waiting_.push_back(Waiting{{}, {}, woken});
    }
    turn.wait();
}

void PluginLock::run(PostJob post, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (held_) {
            waiting_.push_back(Waiting{std::move(post), std::move(job), nullptr});
            return;
        }
        held_ = true;
    }
    start(Waiting{std::move(post), std::move(job), nullptr});
}

void PluginLock::unlock() {
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) {
        held_ = false;
        return;
    }
    Waiting following = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    if (following.woken) {
        following.woken->set_value();
        return;
    }
    start(std::move(following));
}

void PluginLock::start(Waiting next) {
    auto end = std::make_shared<TurnEnd>();
    end->lock = shared_from_this();
    next.post([end = std::move(end), job = std::move(next.job)] {
        job();
        end->release();
    });
}

std::uint64_t PluginLock::waiters() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::shared_ptr<PluginLock> PluginLocks::lock_host(std::string_view id) {
    std::lock_guard lock(table_mutex_);
    auto it = table_.find(id);
    if (it == table_.end()) it = table_.emplace(std::string(id), std::make_shared<PluginLock>()).first;
    return it->second;
}

}  // namespace larkspin::plugins
