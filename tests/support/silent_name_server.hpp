#pragma once
// A name server on 127.0.0.1:53 (of the test's network namespace) that takes
// every question, over UDP and TCP, and never answers, so a lookup through it
// hangs for the resolver's whole time-out. Port 53 needs the namespace's root.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace larkspin::test {

class SilentNameServer {
public:
    SilentNameServer() {
        udp_ = bound(SOCK_DGRAM);
        tcp_ = bound(SOCK_STREAM);
        if (tcp_ >= 0 && ::listen(tcp_, 16) != 0) {
            ::close(tcp_);
            tcp_ = -1;
        }
    }
    ~SilentNameServer() {
        for (const int fd : {udp_, tcp_})
            if (fd >= 0) ::close(fd);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool listening() const { return udp_ >= 0 && tcp_ >= 0; }

    // Whether a question arrived (and was left unanswered) within `limit`.
    bool asked(std::chrono::milliseconds limit) const {
        pollfd waiting[] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
        return ::poll(waiting, 2, static_cast<int>(limit.count())) > 0;
    }

private:
    static int bound(int type) {
        const int fd = ::socket(AF_INET, type, 0);
        if (fd < 0) return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(53);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        ::close(fd);
        return -1;
    }

    int udp_ = -1;
    int tcp_ = -1;
};

}  // namespace larkspin::test
