// A listener of a process that has run out of descriptors closes each waiting
// connection at once and goes on accepting, instead of leaving the callers
// hanging, spinning on the error or ending its server.
#include "platform/runtime/close_on_exec.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "support/log_capture.hpp"

namespace larkspin::runtime {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

constexpr std::string_view kRefusalLine = "connections refused: no file descriptor left";

// Lowers this process's soft limit of open files and fills what is left with
// copies of /dev/null, so that the next descriptor anyone asks for is refused.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        std::size_t open = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, open + 64);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
    }
    ~DescriptorsExhausted() {
        release(fillers_.size());
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

    void release(std::size_t count) {
        for (; count > 0 && !fillers_.empty(); --count) {
            ::close(fillers_.back());
            fillers_.pop_back();
        }
    }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};

// A client socket made while descriptors are still to be had, connected later.
struct WaitingClient {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~WaitingClient() { ::close(fd); }
    bool connect_to(std::uint16_t port) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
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
    std::vector<WaitingClient> flood(8);
    WaitingClient later;
    {
        DescriptorsExhausted exhausted;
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
        DescriptorsExhausted exhausted;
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
