// The sockets of the program's servers and clients carry close-on-exec from
// their creation, and their accepts and connects end as Asio's own do. A
// listener of a process that has run out of descriptors closes each waiting
// connection at once and goes on accepting, instead of leaving the callers
// hanging, spinning on the error or ending its server.
#include "platform/runtime/close_on_exec.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/logging/log.hpp"
#include "support/descriptors_exhausted.hpp"
#include "support/line_socket.hpp"
#include "support/log_capture.hpp"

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

constexpr std::string_view kRefusalLine = "connections refused: no file descriptor left";

// A client socket made while descriptors are still to be had, connected later.
struct WaitingClient {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~WaitingClient() { ::close(fd); }
    bool connect_to(std::uint16_t port) const { return test::connect_to_loopback(fd, port); }
    // Whether the server has closed the connection (end of stream or reset).
    bool closed_by_server() const {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 0) != 1) return false;
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }
};

struct GuardedListener {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;

    GuardedListener() {
        EXPECT_FALSE(open_close_on_exec(acceptor, tcp::v4()));
        acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        acceptor.listen();
        port = acceptor.local_endpoint().port();
    }
};

bool run_io_until(asio::io_context& io, const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        io.restart();
        io.run_for(20ms);
    }
    return true;
}

TEST(AcceptGuard, ConnectionsBeyondTheLastDescriptorAreClosedAndTheListenerGoesOn) {
    auto& capture = test::LogCapture::instance();
    const auto refusals_before = capture.count(kRefusalLine);
    GuardedListener listener;
    std::optional<error_code> ended;
    std::vector<tcp::socket> accepted;
    std::function<void()> accept_next = [&] {
        async_accept_close_on_exec(listener.acceptor, listener.io.get_executor(), [&](error_code ec, tcp::socket peer) {
            if (ec) {
                ended = ec;
                return;
            }
            accepted.push_back(std::move(peer));
            accept_next();
        });
    };
    accept_next();
    // The undefined-behaviour checker reads an object through a pipe before it
    // trusts its type; out of descriptors it cannot, and takes the first virtual
    // call of a type there for a bad one. A timer run on the loop (as the starved
    // accept's pause is) and a log line of the same shape as the refusal's let it
    // see those types first.
    bool warmed = false;
    asio::steady_timer warm(listener.io, std::chrono::milliseconds(1));
    warm.async_wait([&](error_code) { warmed = true; });
    while (!warmed) listener.io.run_one();
    log::warn("larkspin::test", "before the descriptors are taken",
              {{"port", 1}, {"err", std::string("none")}, {"previous_burst", 0}});
    std::vector<WaitingClient> flood(8);
    WaitingClient later;
    {
        test::DescriptorsExhausted exhausted;
        for (const auto& client : flood) ASSERT_TRUE(client.connect_to(listener.port));
        const bool all_closed = run_io_until(
            listener.io,
            [&] { return std::all_of(flood.begin(), flood.end(), [](const WaitingClient& c) { return c.closed_by_server(); }); },
            10s);
        EXPECT_TRUE(all_closed) << "connections left hanging while the process had no descriptor";
        EXPECT_FALSE(ended) << ended->message();
        EXPECT_TRUE(accepted.empty());

        // Once descriptors are free again the same loop serves the next caller.
        exhausted.release(8);
        ASSERT_TRUE(later.connect_to(listener.port));
        EXPECT_TRUE(run_io_until(listener.io, [&] { return !accepted.empty() || ended; }, 10s));
    }
    EXPECT_FALSE(ended) << ended->message();
    EXPECT_EQ(accepted.size(), 1U);
    EXPECT_EQ(capture.count(kRefusalLine) - refusals_before, 1U) << capture.text();
}

TEST(AcceptGuard, TheBlockingAcceptRefusesWhatWaitsAndThenTellsWhy) {
    GuardedListener listener;
    listener.acceptor.non_blocking(false);
    hold_descriptor_reserve();  // as the program's blocking listener does when it opens
    std::vector<WaitingClient> waiting(2);
    tcp::socket peer(listener.io);
    error_code ec;
    {
        test::DescriptorsExhausted exhausted;
        for (const auto& client : waiting) ASSERT_TRUE(client.connect_to(listener.port));
        ec = accept_close_on_exec(listener.acceptor, peer);
    }
    EXPECT_EQ(ec, error_code(EMFILE, asio::error::get_system_category())) << ec.message();
    EXPECT_TRUE(accept_starved(ec));
    for (const auto& client : waiting) EXPECT_TRUE(client.closed_by_server());
    EXPECT_FALSE(peer.is_open());
}

}  // namespace
}  // namespace larkspin::runtime
