#pragma once
#include <functional>
#include <memory>

namespace larkspin::startup {

// Turns SIGINT, SIGTERM and SIGHUP into one orderly-exit request; SIGHUP stays
// ignored when the program was started with it ignored (nohup). Must be created on the
// main thread before any other thread starts, so that every later thread inherits
// the blocked signal mask and the signals are taken only by the watcher thread.
class ShutdownSignals {
public:
    ShutdownSignals();
    ~ShutdownSignals();  // stop()
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // Starts watching; `on_signal` runs once, on the watcher thread, with the signal number.
    void watch(std::function<void(int)> on_signal);

    // Stops and joins the watcher thread; the signals stay blocked, so a later one
    // no longer ends the process. Idempotent; the main thread only.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace larkspin::startup
