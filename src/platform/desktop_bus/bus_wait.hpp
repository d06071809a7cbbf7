#pragma once
// The wait of a thread that serves one bus connection on its own: it dispatches
// what is ready, then sleeps until the bus has more, a time-out of sd-bus falls
// due, or another thread wakes it (to stop it, or to have it send something).
#include <systemd/sd-bus.h>

#include <string>

#include <tl/expected.hpp>

namespace larkspin::desktop_bus {

// An eventfd that another thread signals to end the serving thread's wait.
// Owned by the serving side; signal() may be called from any thread.
class WakeSignal {
public:
    // Fails with the system's text when no eventfd can be made.
    static tl::expected<WakeSignal, std::string> make();
    WakeSignal() = default;
    WakeSignal(WakeSignal&& other) noexcept;
    WakeSignal& operator=(WakeSignal&& other) noexcept;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    ~WakeSignal();

    void signal() const noexcept;
    int fd() const { return fd_; }

private:
    explicit WakeSignal(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Dispatches every message `bus` has ready (signals to their matches, answers
// to their calls, method calls to their objects): 0 once none is left, the
// negative errno when the connection ended.
int dispatch_ready(sd_bus* bus);

// Blocks until `bus` has something to dispatch, its next time-out is due (at
// most a minute from now), or `wake` is signalled; a signal is used up here.
void wait_for_bus(sd_bus* bus, const WakeSignal& wake);

}  // namespace larkspin::desktop_bus
