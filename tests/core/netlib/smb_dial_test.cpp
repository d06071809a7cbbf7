// Opening the TCP connection to a server on 127.0.0.1 within our own limit.
#include "core/netlib/smb_dial.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace larkspin::netlib::smb {
namespace {

using namespace std::chrono_literals;

struct Socket {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Socket() { ::close(fd); }
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listener on a free port; `backlog` pending connections are all it holds.
std::uint16_t listen_on(const Socket& listener, int backlog) {
    auto address = loopback(0);
    EXPECT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener.fd, backlog), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::string endpoint(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

TEST(SmbDial, AnswersWhetherTheServerTookTheConnection) {
    const Socket listener;
    const auto port = listen_on(listener, 4);
    EXPECT_EQ(dial_within(endpoint(port), 2s), 0);

    std::uint16_t closed_port = 0;
    {
        const Socket closed;
        closed_port = listen_on(closed, 1);
    }  // the port is free again: nothing listens there
    EXPECT_EQ(dial_within(endpoint(closed_port), 2s), ECONNREFUSED);
}

// A server whose queue of waiting connections is full drops further attempts, as a
// host that never answers does: the dial gives up at its own limit.
TEST(SmbDial, GivesUpAtItsLimitWhenTheServerNeverAnswers) {
    const Socket listener;
    const auto port = listen_on(listener, 0);
    std::vector<Socket> waiting(4);
    for (auto& socket : waiting) {
        auto address = loopback(port);
        ::fcntl(socket.fd, F_SETFL, O_NONBLOCK);
        ::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(dial_within(endpoint(port), 300ms), ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace larkspin::netlib::smb
