#pragma once
// The shared asynchronous runtime: one io_context run by a pool of named
// threads, plus a separate pool for blocking work (file reads, scans, HTTP), so
// that nothing blocks the runtime's own threads.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace larkspin::runtime {

class Runtime {
public:
    // Starts `workers` runtime threads ("larkspin-rt") and `blocking` threads for
    // blocking work ("larkspin-blocking").
    Runtime(std::size_t workers, std::size_t blocking);
    ~Runtime();  // stops both pools and joins their threads
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `job` on a runtime thread; never waits.
    void spawn(std::function<void()> job);
    // Runs `job` on the blocking pool; never waits.
    void spawn_blocking(std::function<void()> job);
    // Runs `job` on the blocking pool once `delay` has passed on the program's
    // clock (a timer on the runtime, so no thread waits meanwhile); never waits.
    // A job whose time comes after shutdown() does not run.
    void spawn_blocking_after(std::chrono::milliseconds delay, std::function<void()> job);

    // For code that drives sockets or timers on the runtime (the bridge, servers).
    boost::asio::io_context& io_context();

    // Stops accepting work, joins every thread and destroys the jobs and waits
    // still queued without running them (called from a thread of its own, they
    // go with the runtime instead); idempotent. A job handed over later is
    // destroyed at once.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace larkspin::runtime
