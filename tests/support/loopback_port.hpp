#pragma once
// Ports on 127.0.0.1 for the servers that tests and benchmarks start: a free one
// to hand to a server, whether a server accepts connections on one yet, and
// whether the server that does is the one the test started.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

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

// A free port of 127.0.0.1 kept for a server the test starts, from before the
// server starts until the object goes: a socket bound to it with SO_REUSEADDR and
// never listening. While it is held the system hands the port to no other
// socket that asks for any free one (another test's server), yet a server that
// binds with SO_REUSEADDR, as smbd and nginx do, binds and listens on it beside
// the held socket; so a server stopped and started again finds its port free.
class ReservedLoopbackPort {
public:
    ReservedLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        sockaddr_in addr = loopback_address(0);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~ReservedLoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
    ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;

    // 0 when no port could be had.
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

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

// Whether process `pid` itself holds a socket listening on `port` of 127.0.0.1
// (or of every address). A server whose port another program took before it
// could bind fails to start while the other accepts on the port: a wait for
// connections alone would take the other for it.
inline bool listens_on_loopback(pid_t pid, int port) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> inodes;
    std::ifstream table(proc + "/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    constexpr const char* kListen = "0A";
    char wanted_loopback[16];
    char wanted_any[16];
    std::snprintf(wanted_loopback, sizeof wanted_loopback, "0100007F:%04X", static_cast<unsigned>(port));
    std::snprintf(wanted_any, sizeof wanted_any, "00000000:%04X", static_cast<unsigned>(port));
    while (std::getline(table, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (state == kListen && (local == wanted_loopback || local == wanted_any))
            inodes.insert("socket:[" + inode + "]");
    }
    if (inodes.empty()) return false;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        std::error_code link_ec;
        const auto target = std::filesystem::read_symlink(fd.path(), link_ec);
        if (!link_ec && inodes.contains(target.string())) return true;
    }
    return false;
}

}  // namespace larkspin::test
