#include "core/netlib/smb_dial.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace larkspin::netlib::smb {
namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct AddrInfoFree {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

// One address, until it answers or `deadline` passes.
int dial_one(const addrinfo& address, Clock::time_point deadline) {
    Fd socket{::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol)};
    if (socket.fd < 0) return errno;
    if (::connect(socket.fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd waiting{socket.fd, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

}  // namespace

int dial_within(std::string_view endpoint, std::chrono::milliseconds limit) {
    const auto colon = endpoint.rfind(':');
    if (colon == std::string_view::npos) return EINVAL;
    std::string host(endpoint.substr(0, colon));
    const std::string port(endpoint.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A name the system cannot resolve is left to the client, which also asks
    // NetBIOS and WINS.
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return 0;
    const std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);
    int last = EHOSTUNREACH;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        last = dial_one(*address, deadline);
        if (last == 0 || last == ETIMEDOUT) return last;
    }
    return last;
}

}  // namespace larkspin::netlib::smb
