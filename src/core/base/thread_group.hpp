#pragma once
// The owner of the threads one subsystem starts for work of its own (a device
// recovery, a station's network reader): each runs with the group's stop token;
// threads that have ended are joined when the next one starts; stop_and_join()
// asks every one to stop and joins them all, in the order they started. Nothing
// started through a group outlives it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <tl/expected.hpp>

namespace larkspin::base {

// Any thread may start threads or stop the group. When the last owner lets go on
// one of the group's own threads, that thread is the one member not joined: it
// is already ending.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    // As stop_and_join().
    ~ThreadGroup();

    // Starts `body` (called with the stop token it must watch; it may own what
    // only moves) on a new thread named `name` (base::set_current_thread_name)
    // after joining the threads that have ended. Fails with the system's text when
    // no thread can be started, or with "stopped" once the group has been stopped.
    template <class Body>
    tl::expected<void, std::string> start(std::string name, Body body) {
        auto held = std::make_shared<Body>(std::move(body));
        return start_body(std::move(name), [held](std::stop_token stop) { (*held)(std::move(stop)); });
    }

    // Requests stop on every thread, then joins each; later starts fail. Blocks
    // until the last one has ended; a second call returns at once.
    void stop_and_join() noexcept;

    // Threads started and not yet joined (some may have ended).
    std::size_t size() const;

    // For bodies: waits `duration` unless stop is requested first; true when the
    // whole duration passed. A retry's delay, not a wait for an event.
    static bool pause_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration);

private:
    struct Member {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    tl::expected<void, std::string> start_body(std::string name, std::function<void(std::stop_token)> body);
    void join_ended();  // under lock_

    mutable std::mutex lock_;
    std::list<Member> members_;
    bool stopped_ = false;
};

}  // namespace larkspin::base
