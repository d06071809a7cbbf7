#include "app/netlib/source_changes.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace larkspin::netlib {

namespace {

std::mutex listener_mutex;
std::shared_ptr<const std::function<void()>> listener;  // under listener_mutex

}  // namespace

void set_sources_changed_listener(std::function<void()> fn) {
    auto held = fn ? std::make_shared<const std::function<void()>>(std::move(fn)) : nullptr;
    std::lock_guard lock(listener_mutex);
    listener = std::move(held);
}

void notify_sources_changed() {
    std::shared_ptr<const std::function<void()>> current;
    {
        std::lock_guard lock(listener_mutex);
        current = listener;
    }
    if (current) (*current)();
}

}  // namespace larkspin::netlib
