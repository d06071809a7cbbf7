/*
 * Delivers named events to listeners synchronously, on the emitting thread and in order of
 * registration. Listening returns a Subscription that holds the bus weakly and removes its entry
 * when destroyed, so it may outlive the bus.
 */
#include "platform/framework/event_bus.hpp"

#include <algorithm>
#include <exception>

#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::framework {

namespace {
constexpr std::string_view kEventBusLogTarget = "larkspin::events";
}  // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The entry held so far is removed first, or it would stay listed with nobody left to
        // remove it.
        if (auto bus = bus_.lock()) bus->unlisten(id_);
        bus_ = std::move(other.bus_);
        id_ = other.id_;
        other.bus_.reset();
        other.id_ = 0;
    }
    return *this;
}

Subscription::~Subscription() {
    if (auto bus = bus_.lock()) bus->unlisten(id_);
}

// The bus must be owned by a shared_ptr, or weak_from_this in listen would give subscriptions that
// cannot unlisten.
std::shared_ptr<EventBus> EventBus::create() {
    return std::shared_ptr<EventBus>(new EventBus());
}

// Discarding the returned Subscription ends the listening at once.
Subscription EventBus::listen(std::string name, Listener listener) {
    std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    entries_.push_back(Entry{id, std::move(name), std::make_shared<Listener>(std::move(listener))});
    return Subscription(weak_from_this(), id);
}

void EventBus::unlisten(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void EventBus::emit(std::string_view name, std::string payload_json) {
    std::vector<std::shared_ptr<Listener>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            // An empty name listens to every event.
            if (e.name.empty() || e.name == name) targets.push_back(e.listener);
        }
    }
    // The lock is released by now, so a listener may listen, unlisten or emit without deadlock.
    // The shared pointers keep each target alive, so one removed meanwhile can still get this
    // event.
    const Event event{std::string(name), std::move(payload_json)};
    // A listener that fails keeps the event from no other listener and never ends
    // the emitter: for whoever emits, a failure to deliver is ignored.
    for (const auto& listener : targets) {
        try {
            (*listener)(event);
        } catch (...) {
            log::warn(kEventBusLogTarget, "an event listener failed",
                      {{"event", event.name}, {"err", base::exception_text(std::current_exception())}});
        }
    }
}

}  // namespace larkspin::framework
