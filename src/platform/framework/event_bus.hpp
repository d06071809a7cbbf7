#pragma once
// Emitted events reach in-process listeners and, through the bridge, the
// interface's web socket. One bus serves both so that tests observe exactly what
// the interface would receive.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::framework {

struct Event {
    std::string name;          // "tasks:changed", "player:state", ...
    std::string payload_json;  // the payload as compact JSON text
};

class EventBus;

// Keeps a listener registered; dropping it unsubscribes.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<EventBus> bus, std::uint64_t id) : bus_(std::move(bus)), id_(id) {}
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

private:
    std::weak_ptr<EventBus> bus_;
    std::uint64_t id_ = 0;
};

// Any thread may emit; listeners run on the emitting thread, outside the bus lock,
// so a listener must be quick and must not block (the bridge only queues the text).
class EventBus : public std::enable_shared_from_this<EventBus> {
public:
    using Listener = std::function<void(const Event&)>;

    static std::shared_ptr<EventBus> create();

    // Listens to one event name, or to every event when `name` is empty.
    Subscription listen(std::string name, Listener listener);

    // Delivers the event to every matching listener; one that throws is logged
    // and passed over.
    void emit(std::string_view name, std::string payload_json);

private:
    EventBus() = default;
    friend class Subscription;
    void unlisten(std::uint64_t id);

    struct Entry {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<Listener> listener;
    };
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<Entry> entries_;
};

}  // namespace larkspin::framework
