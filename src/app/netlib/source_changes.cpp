#include "app/netlib/source_changes.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace larkspin::netlib {

namespace {

std::mutex listener_mutex;
std::shared_ptr<const std::function<void(SourcesChange)>> listener;  // under listener_mutex

}  // namespace

void set_sources_changed_listener(std::function<void(SourcesChange)> fn) {
    auto held = fn ? std::make_shared<const std::function<void(SourcesChange)>>(std::move(fn)) : nullptr;
    std::lock_guard lock(listener_mutex);
    listener = std::move(held);
}

void notify_sources_changed(SourcesChange change) {
    std::shared_ptr<const std::function<void(SourcesChange)>> current;
    {
        std::lock_guard lock(listener_mutex);
        current = listener;
    }
    if (current) (*current)(change);
}

}  // namespace larkspin::netlib
