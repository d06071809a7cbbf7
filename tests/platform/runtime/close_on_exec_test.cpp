// The sockets of the program's servers and clients carry close-on-exec from
// their creation, and their accepts and connects end as Asio's own do.
#include "platform/runtime/close_on_exec.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "support/line_socket.hpp"

namespace larkspin::runtime {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

bool closes_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// A listener on 127.0.0.1, opened through the helper.
struct Listener {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    tcp::endpoint endpoint;

    Listener() {
        EXPECT_FALSE(open_close_on_exec(acceptor, tcp::v4()));
        acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        acceptor.listen();
        endpoint = acceptor.local_endpoint();
    }
};

tcp::resolver::results_type only(const tcp::endpoint& endpoint) {
    return tcp::resolver::results_type::create(endpoint, "127.0.0.1", std::to_string(endpoint.port()));
}

TEST(CloseOnExec, TheListenerAndEveryConnectionCarryTheFlag) {
    Listener listener;
    EXPECT_TRUE(closes_on_exec(listener.acceptor.native_handle()));

    std::optional<tcp::socket> accepted;
    async_accept_close_on_exec(listener.acceptor, listener.io.get_executor(), [&](error_code ec, tcp::socket peer) {
        EXPECT_FALSE(ec) << ec.message();
        accepted.emplace(std::move(peer));
    });
    tcp::socket client(listener.io);
    std::optional<error_code> connected;
    asio::co_spawn(
        listener.io,
        [&]() -> asio::awaitable<void> { connected = co_await async_connect_close_on_exec(client, only(listener.endpoint)); },
        asio::detached);
    listener.io.run_for(10s);
    ASSERT_TRUE(accepted && accepted->is_open());
    ASSERT_EQ(connected, error_code()) << connected->message();
    EXPECT_TRUE(closes_on_exec(accepted->native_handle()));
    EXPECT_TRUE(closes_on_exec(client.native_handle()));
    EXPECT_EQ(accepted->remote_endpoint(), client.local_endpoint());

    // The blocking form, as a server thread of its own waits.
    test::LineSocket other(listener.endpoint.port());
    ASSERT_TRUE(other.connected());
    listener.acceptor.non_blocking(false);
    tcp::socket peer(listener.io);
    ASSERT_FALSE(accept_close_on_exec(listener.acceptor, peer));
    EXPECT_TRUE(closes_on_exec(peer.native_handle()));
}

TEST(CloseOnExec, AnAcceptWaitingEndsWhenTheListenerCloses) {
    Listener listener;
    std::optional<error_code> ended;
    async_accept_close_on_exec(listener.acceptor, listener.io.get_executor(),
                               [&](error_code ec, tcp::socket) { ended = ec; });
    asio::post(listener.io, [&] { listener.acceptor.close(); });
    listener.io.run_for(10s);
    EXPECT_EQ(ended, asio::error::operation_aborted);
}

TEST(CloseOnExec, AConnectThatFindsNoListenerEndsWithTheLastFailure) {
    asio::io_context io;
    tcp::endpoint closed;
    {
        Listener gone;
        closed = gone.endpoint;
    }
    struct Case {
        const char* name;
        tcp::resolver::results_type endpoints;
        error_code expected;
    };
    const Case cases[] = {
        {"no endpoint", {}, asio::error::not_found},
        {"a port nobody listens on", only(closed), asio::error::connection_refused},
    };
    for (const auto& c : cases) {
        tcp::socket socket(io);
        std::optional<error_code> connected;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { connected = co_await async_connect_close_on_exec(socket, c.endpoints); },
            asio::detached);
        io.restart();
        io.run_for(10s);
        EXPECT_EQ(connected, c.expected) << c.name;
        EXPECT_FALSE(socket.is_open()) << c.name;
    }
}

}  // namespace
}  // namespace larkspin::runtime
