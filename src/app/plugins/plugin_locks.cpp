#include "app/plugins/plugin_locks.hpp"

namespace larkspin::plugins {

void PluginLock::lock() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
}

void PluginLock::unlock() {
    {
        std::lock_guard lock(mutex_);
        ++serving_;
    }
    turn_.notify_all();
}

std::uint64_t PluginLock::waiters() const {
    std::lock_guard lock(mutex_);
    const std::uint64_t queued = next_ticket_ - serving_;
    return queued == 0 ? 0 : queued - 1;
}

std::shared_ptr<PluginLock> PluginLocks::lock_host(std::string_view id) {
    std::lock_guard lock(table_mutex_);
    auto it = table_.find(id);
    if (it == table_.end()) it = table_.emplace(std::string(id), std::make_shared<PluginLock>()).first;
    return it->second;
}

}  // namespace larkspin::plugins
