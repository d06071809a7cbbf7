#pragma once
// The threads MPD clients are served on. A thread whose client has left waits a
// while for the next one instead of ending, and a new client goes to a waiting
// thread before a new one is started. A freshly started thread is placed by the
// kernel on a CPU of its own and every wake-up of the connection then crosses
// CPUs: on a quiet machine a status + currentsong pair took 250 us on a new
// thread against 45 us on one that had run before.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

#include "core/base/thread_group.hpp"

namespace larkspin::mpd {

// Any thread may hand over clients; stop_and_join() (or the destructor) ends the
// waiting threads and joins every thread after its client has ended.
class ConnectionThreads {
public:
    // Threads wait up to `idle_wait` for their next client, then end.
    explicit ConnectionThreads(std::chrono::milliseconds idle_wait);
    ~ConnectionThreads();
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // Runs `client` (which must not throw) on a waiting thread, else on a new
    // thread named "mpd-conn". False when no thread can be had: the system
    // refused one, or the threads were stopped; `client` is then not run.
    // A client handed over is always run, even when a stop follows at once.
    bool run(std::function<void()> client);

    // Threads waiting for a client now.
    std::size_t waiting() const;

    // Ends the waiting threads and joins every thread (each after the client it
    // runs has ended); later run() calls fail. Blocking.
    void stop_and_join() noexcept;

private:
    void serve_clients(const std::stop_token& stop, std::function<void()> first);

    const std::chrono::milliseconds idle_wait_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> handed_;  // taken by waiting threads, oldest first
    std::size_t waiting_ = 0;
    bool stopped_ = false;
    base::ThreadGroup threads_;  // last: joined before the rest goes
};

}  // namespace larkspin::mpd
