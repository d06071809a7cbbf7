#include "app/plugins/plugin_locks.hpp"

namespace larkspin::plugins {

std::shared_ptr<std::mutex> PluginLocks::lock_host(std::string_view id) {
    std::lock_guard lock(table_mutex_);
    auto it = table_.find(id);
    if (it == table_.end()) it = table_.emplace(std::string(id), std::make_shared<std::mutex>()).first;
    return it->second;
}

}  // namespace larkspin::plugins
