#include "app/mpd/server/listener.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

TEST(MpdListener, a_closed_listener_holds_nothing_of_its_target_any_more) {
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

}  // namespace
}  // namespace larkspin::mpd
