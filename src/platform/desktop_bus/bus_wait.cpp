/*
 * Lets one thread serve a bus connection and still be woken by others. The thread alternates
 * dispatch_ready, which empties sd-bus's queue, with wait_for_bus, which polls the connection and
 * the eventfd of a WakeSignal together, for no longer than sd-bus's next deadline.
 */
#include "platform/desktop_bus/bus_wait.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <utility>

namespace larkspin::desktop_bus {

namespace {

constexpr std::uint64_t kLongestWaitMs = 60'000;

// sd-bus names its next deadline on the monotonic clock; -1 when it has none.
int poll_timeout_ms(sd_bus* bus) {
    std::uint64_t deadline_us = 0;
    if (sd_bus_get_timeout(bus, &deadline_us) <= 0 || deadline_us == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u + now.tv_nsec / 1000;
    if (deadline_us <= now_us) return 0;
    // Rounded up to whole milliseconds: 1500 µs left gives (1500 + 999) / 1000 = 2 ms. Rounding
    // down would wake the thread before the deadline, with nothing yet to do. The cap also keeps
    // the value within an int.
    return static_cast<int>(std::min<std::uint64_t>((deadline_us - now_us + 999) / 1000, kLongestWaitMs));
}

}  // namespace

tl::expected<WakeSignal, std::string> WakeSignal::make() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return tl::unexpected(std::system_category().message(errno));
    return WakeSignal(fd);
}

// The source is left with -1, so the descriptor is closed by one owner only.
WakeSignal::WakeSignal(WakeSignal&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WakeSignal& WakeSignal::operator=(WakeSignal&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::signal() const noexcept {
    // An eventfd adds up what is written, so several signals before the next wait merge into one
    // wake-up.
    const std::uint64_t one = 1;
    (void)::write(fd_, &one, sizeof one);
}

int dispatch_ready(sd_bus* bus) {
    int r = 0;
    // One call handles at most one step of work, and a positive result means there may be more.
    while ((r = sd_bus_process(bus, nullptr)) > 0) {
    }
    return r;
}

void wait_for_bus(sd_bus* bus, const WakeSignal& wake) {
    const int events = sd_bus_get_events(bus);
    // If sd-bus cannot name its events, none are requested for its descriptor. A default-made
    // WakeSignal has fd -1, which poll skips.
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(events < 0 ? 0 : events), 0}, {wake.fd(), POLLIN, 0}};
    (void)::poll(fds, 2, poll_timeout_ms(bus));
    // Reading sets the counter back to zero; otherwise the next poll would return at once.
    if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)::read(wake.fd(), &count, sizeof count);
    }
}

}  // namespace larkspin::desktop_bus
