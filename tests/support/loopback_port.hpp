#pragma once
// Ports on 127.0.0.1 for the servers that tests and benchmarks start: a free one
// to hand to a server, and whether a server accepts connections on one yet.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace larkspin::test {

inline sockaddr_in loopback_address(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

// A port the system handed out a moment ago; the server takes it next.
inline std::optional<int> free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in addr = loopback_address(0);
    socklen_t len = sizeof addr;
    std::optional<int> port;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// A socket listening on a free port of 127.0.0.1, and that port; -1 and 0 when
// none could be had.
struct LoopbackListener {
    int fd = -1;
    int port = 0;
};
inline LoopbackListener listen_on_loopback() {
    LoopbackListener made{::socket(AF_INET, SOCK_STREAM, 0), 0};
    sockaddr_in addr = loopback_address(0);
    socklen_t len = sizeof addr;
    if (made.fd >= 0 && ::bind(made.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(made.fd, 16) == 0 && ::getsockname(made.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        made.port = ntohs(addr.sin_port);
    return made;
}

inline bool accepts_on_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const sockaddr_in addr = loopback_address(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace larkspin::test
