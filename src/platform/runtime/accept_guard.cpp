#include "platform/runtime/accept_guard.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include "core/logging/log.hpp"
#include "platform/runtime/burst_count.hpp"

namespace larkspin::runtime {
namespace {

constexpr std::string_view kAcceptGuardLogTarget = "larkspin::runtime";

struct Guard {
    std::mutex mutex;
    int reserve = -1;
    std::map<std::uint16_t, BurstCount> bursts;  // by the listener's port
};

Guard& guard() {
    static Guard* instance = new Guard;  // lives to the exit: listeners may accept until then
    return *instance;
}

void open_reserve_locked(Guard& g) {
    if (g.reserve < 0) g.reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

std::uint16_t port_of(int listener) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// Counts one refusal; the first of a burst is written to the log, with how many
// the previous burst on that port refused.
void note_refusal_locked(Guard& g, int listener, int error) {
    const auto port = port_of(listener);
    const auto before = g.bursts[port].note(std::chrono::steady_clock::now());
    if (!before) return;
    log::warn(kAcceptGuardLogTarget, "connections refused: no file descriptor left",
              {{"port", port}, {"err", std::error_code(error, std::system_category()).message()}, {"previous_burst", *before}});
}

}  // namespace

bool out_of_descriptors(int error) noexcept { return error == EMFILE || error == ENFILE; }

void hold_descriptor_reserve() noexcept {
    auto& g = guard();
    std::lock_guard lock(g.mutex);
    open_reserve_locked(g);
}

bool refuse_one_connection(int listener, int error) {
    auto& g = guard();
    std::lock_guard lock(g.mutex);
    if (g.reserve < 0) {
        open_reserve_locked(g);
        return false;
    }
    // The kernel finds no descriptor before it looks for a connection: a
    // listener without one waiting must not be waited on here, under the lock.
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 0) != 1 || (waiting.revents & POLLIN) == 0) return false;
    ::close(g.reserve);
    g.reserve = -1;
    const int taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (taken >= 0) ::close(taken);
    open_reserve_locked(g);
    if (taken < 0) return false;
    note_refusal_locked(g, listener, error);
    return true;
}

}  // namespace larkspin::runtime
