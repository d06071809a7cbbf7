// What a test client learns of its server: how much of what it sent the server
// has not read yet.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "support/line_socket.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

// Plays both ends of one loopback connection in a single thread, so the test alone decides when
// the server side reads and can check the client's count before and after.
TEST(LineSocket, TheServersUnreadBytesCountUntilItReadsThem) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The port was left 0 for bind, so the kernel chose a free one; this call writes it into
    // address for the client.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    // The kernel completes the connection from the listen backlog, so connecting before accept4
    // does not block.
    LineSocket client(ntohs(address.sin_port));
    ASSERT_TRUE(client.connected());
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    ASSERT_TRUE(client.send("idle\n"));
    // Four letters and the newline make 5 bytes.
    EXPECT_TRUE(wait_until([&] { return client.unread_by_server() == 5u; }, 5s));

    std::array<char, 16> taken{};
    ASSERT_EQ(::read(served, taken.data(), taken.size()), 5);
    EXPECT_EQ(client.unread_by_server(), 0u);
    ::close(served);
    ::close(listener);
}

}  // namespace
}  // namespace larkspin::test
