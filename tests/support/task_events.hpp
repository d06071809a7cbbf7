#pragma once
// An application handle with an event bus and a task registry whose
// "tasks:changed" payloads are recorded. The registry is not managed by the
// handle unless a test registers it (app->state->manage(registry)), so jobs that
// look it up find none until then.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/tasks/registry.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::test {

struct TaskEventsApp {
    std::shared_ptr<framework::AppHandle> app = [] {
        auto a = std::make_shared<framework::AppHandle>();
        a->events = framework::EventBus::create();
        a->state = std::make_shared<framework::ManagedState>();
        return a;
    }();
    std::mutex mutex;
    std::vector<std::string> events;
    framework::Subscription sub = app->events->listen("tasks:changed", [this](const framework::Event& e) {
        std::lock_guard lock(mutex);
        events.push_back(e.payload_json);
    });
    std::shared_ptr<TaskRegistry> registry = TaskRegistry::create(app);

    std::size_t count() {
        std::lock_guard lock(mutex);
        return events.size();
    }
    std::string last() {
        std::lock_guard lock(mutex);
        return events.empty() ? std::string() : events.back();
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return events;
    }
};

}  // namespace larkspin::test
