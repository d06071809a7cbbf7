#include "app/mpd/server/listener.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/network_namespace.hpp"
#include "support/wait.hpp"

namespace larkspin::mpd {
namespace {

namespace asio = boost::asio;

// Stands for what the client hand-off holds (the server's context, and through it
// the application); its release is slow, so an early close announcement shows.
struct SlowRelease {
    std::atomic<bool>& released;
    ~SlowRelease() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released.store(true);
    }
};

// The listener binds every interface, so these run in a network namespace of their own.
TEST(MpdListenerOuter, RunInANetworkNamespaceOfTheirOwn) {
    test::expect_passed_in_network_namespace("MpdListener.*", 3);
}

using MpdListener = test::OwnNetworkNamespaceTest;

// A taken port moves the bind on to the next one; the range ends at 65535
// instead of running over into the low ports.
TEST_F(MpdListener, a_bind_takes_the_next_free_port_and_stops_at_the_last_one) {
    asio::io_context io;
    auto first = bind_in_range(io, 0);
    ASSERT_TRUE(first);
    const auto taken = first->local_endpoint().port();
    ASSERT_LT(taken, 65000);
    auto second = bind_in_range(io, taken);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->local_endpoint().port(), taken + 1);

    auto top = bind_in_range(io, 65535);
    ASSERT_TRUE(top) << top.error().message;
    EXPECT_EQ(top->local_endpoint().port(), 65535);
    const auto again = bind_in_range(io, 65535);
    ASSERT_FALSE(again);
    EXPECT_FALSE(again.error().message.empty());
}

TEST_F(MpdListener, a_closed_listener_holds_nothing_of_its_target_any_more) {
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::thread runtime([&io] { io.run(); });

    std::atomic<bool> released{false};
    std::stop_source stop;
    {
        AcceptTarget target{std::make_shared<StatusCell>(), stop.get_token(),
                            [held = std::make_shared<SlowRelease>(released)](int, std::string) {}};
        auto opened = open_listener(io, 0, std::move(target));
        ASSERT_TRUE(opened);
        stop.request_stop();
        // Once the close is announced, a stop may let go of the application: the
        // listener must have dropped its share by then.
        opened->closed.wait();
    }
    EXPECT_TRUE(released.load());

    guard.reset();
    runtime.join();
}

// The server's runtime has several threads: the stop's close of the port and the
// next accept, queued by a client's completion, must not run at once on two of
// them (the thread sanitizer reported the acceptor written by both). Many stops,
// each while clients keep arriving, make that meeting likely.
TEST_F(MpdListener, stops_while_clients_keep_arriving_close_the_port_on_a_runtime_of_several_threads) {
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::vector<std::thread> runtime;
    for (int i = 0; i < 4; ++i) runtime.emplace_back([&io] { io.run(); });

    for (int round = 0; round < 20; ++round) {
        std::atomic<int> accepted{0};
        std::stop_source stop;
        AcceptTarget target{std::make_shared<StatusCell>(), stop.get_token(), [&accepted](int fd, std::string) {
                                ::close(fd);
                                ++accepted;
                            }};
        auto opened = open_listener(io, 0, std::move(target));
        ASSERT_TRUE(opened);
        std::atomic<bool> done{false};
        std::vector<std::thread> clients;
        for (int i = 0; i < 3; ++i) {
            clients.emplace_back([&done, port = opened->port] {
                asio::io_context client_io;
                const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
                while (!done.load()) {
                    asio::ip::tcp::socket socket(client_io);
                    boost::system::error_code ec;
                    socket.connect(endpoint, ec);
                }
            });
        }
        EXPECT_TRUE(test::wait_until([&] { return accepted.load() >= 5; })) << "round " << round;
        stop.request_stop();
        EXPECT_EQ(opened->closed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
        done.store(true);
        for (auto& t : clients) t.join();
    }

    guard.reset();
    for (auto& t : runtime) t.join();
}

}  // namespace
}  // namespace larkspin::mpd
