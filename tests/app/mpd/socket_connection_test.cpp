#include "app/mpd/connection/handle.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <thread>

#include "fake_dispatcher.hpp"

namespace larkspin::mpd::connection {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// One real loopback connection: the client socket in the test, the server side in
// `handle` on its own thread.
class MpdSocketConnection : public ::testing::Test {
protected:
    void SetUp() override {
        tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        client_.connect(acceptor.local_endpoint());
        // Every read of the test gives up after a few seconds instead of hanging.
        const timeval limit{5, 0};
        ::setsockopt(client_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        tcp::socket accepted = acceptor.accept();
        const int fd = accepted.release();
        hooks_.execute = [this](const protocol::MpdCommand& command, bool& authorised) {
            return dispatcher_(command, authorised);
        };
        server_ = std::jthread([this, fd](std::stop_token stop) {
            handle(fd, "127.0.0.1", std::move(stop), /*password_set=*/false, hooks_);
            finished_ = true;
        });
    }

    void send(std::string_view text) { asio::write(client_, asio::buffer(text)); }

    // Reads until `want` bytes arrived or the server closed the connection.
    std::string receive(std::size_t want) {
        std::string got;
        char chunk[4096];
        while (got.size() < want) {
            boost::system::error_code ec;
            const std::size_t n = client_.read_some(asio::buffer(chunk), ec);
            if (ec) break;
            got.append(chunk, n);
        }
        return got;
    }

    // True when the server closed its end without sending anything more. A close
    // with client bytes still unread arrives as a reset rather than an end.
    bool server_closed() {
        char byte = 0;
        boost::system::error_code ec;
        client_.read_some(asio::buffer(&byte, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

    asio::io_context io_;
    tcp::socket client_{io_};
    test::FakeDispatcher dispatcher_;
    ConnectionHooks hooks_;
    std::atomic<bool> finished_{false};
    std::jthread server_;
};

TEST_F(MpdSocketConnection, GreetsFirstThenAnswersEachLine) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("ping\r\nstatus\n");
    EXPECT_EQ(receive(3 + 23 + 3), "OK\nvolume: 50\nstate: stop\nOK\n");
    send("command_list_ok_begin\nping\nping\ncommand_list_end\nclose\n");
    EXPECT_EQ(receive(19 + 3), "list_OK\nlist_OK\nOK\nOK\n");
    EXPECT_TRUE(server_closed());
    server_.join();
    EXPECT_TRUE(finished_);
}

TEST_F(MpdSocketConnection, ClosesWithoutAnswerOnAWebRequest) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(server_closed());
    EXPECT_TRUE(dispatcher_.ran.empty());
}

TEST_F(MpdSocketConnection, StoppingTheServerEndsABlockedRead) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("pi");  // half a command: the server is waiting for the rest
    server_.request_stop();
    EXPECT_TRUE(server_closed());
    server_.join();
    EXPECT_TRUE(dispatcher_.ran.empty());
}

}  // namespace
}  // namespace larkspin::mpd::connection
