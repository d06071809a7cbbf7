#include "app/mpd/connection/handle.hpp"

#include <poll.h>

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/mpd/connection/idle_race.hpp"
#include "fake_dispatcher.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::mpd::connection {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// One real loopback connection: the client socket in the test, the server side in
// `handle` on its own thread.
// Far more than a loopback socket buffers: a writer that waited on the client
// would still be writing.
constexpr std::size_t kSocketAnswerLines = 400'000;
std::string socket_answer_line(std::size_t i) { return "file: music/" + std::to_string(i) + std::string(40, 'x') + "\n"; }

class MpdSocketConnection : public ::testing::Test {
protected:
    void SetUp() override {
        tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        client_.connect(acceptor.local_endpoint());
        tcp::socket accepted = acceptor.accept();
        const int fd = accepted.release();
        hooks_.execute = [this](const protocol::MpdCommand& command, bool& authorised,
                                AnswerWriter& out) -> CommandAnswer {
            if (command_throws_) throw std::runtime_error("the library broke");
            if (!std::holds_alternative<protocol::PlaylistInfo>(command)) return dispatcher_(command, authorised);
            // A long answer written line by line, as a whole-queue read writes it.
            for (std::size_t i = 0; i < kSocketAnswerLines; ++i) {
                out.text() += socket_answer_line(i);
                out.send_full_piece();
            }
            long_answer_made_ = true;
            return std::vector<ResponsePair>{};
        };
        hooks_.idle = [this](const protocol::Idle& idle, LineReader& reader, ByteStream& stream) {
            idle_entered_ = true;
            return idle_race(idle, reader, stream, channel_);
        };
        server_ = std::jthread([this, fd](std::stop_token stop) {
            handle(fd, "127.0.0.1", std::move(stop), /*password_set=*/false, client_timeout_, hooks_);
            finished_ = true;
        });
    }

    void send(std::string_view text) { asio::write(client_, asio::buffer(text)); }

    // Every read of the test gives up after a few seconds instead of hanging.
    bool client_readable_soon() {
        pollfd p{client_.native_handle(), POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }

    // Reads until `want` bytes arrived, the server closed the connection or
    // nothing came for a few seconds.
    std::string receive(std::size_t want) {
        std::string got;
        char chunk[4096];
        while (got.size() < want) {
            if (!client_readable_soon()) break;
            boost::system::error_code ec;
            const std::size_t n = client_.read_some(asio::buffer(chunk), ec);
            if (ec) break;
            got.append(chunk, n);
        }
        return got;
    }

    // True when the server closed its end without sending anything more. A close
    // with client bytes still unread arrives as a reset rather than an end.
    // Sends `codes` again and again until an answer starts to arrive: the idle
    // subscribes only once it has read its line, and earlier codes do not count.
    bool send_changes_until_answered(std::initializer_list<idle::IdleSubsystem> codes) {
        return larkspin::test::wait_until([&] {
            for (const auto code : codes) channel_.send(code);
            pollfd p{client_.native_handle(), POLLIN, 0};
            return ::poll(&p, 1, 0) == 1;
        });
    }

    bool server_closed() {
        char byte = 0;
        boost::system::error_code ec;
        if (!client_readable_soon()) return false;
        client_.read_some(asio::buffer(&byte, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

    asio::io_context io_;
    tcp::socket client_{io_};
    test::FakeDispatcher dispatcher_;
    ConnectionHooks hooks_;
    std::optional<std::chrono::milliseconds> client_timeout_;  // set before SetUp
    idle::ChangeChannel channel_;
    std::atomic<bool> idle_entered_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> long_answer_made_{false};
    std::atomic<bool> command_throws_{false};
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

// A command that throws ends only its own connection, as an error.
TEST_F(MpdSocketConnection, ACommandThatThrowsEndsItsConnection) {
    auto& log = larkspin::test::LogCapture::instance();
    const std::size_t ended_before = log.count("err=\"the library broke\"");
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    command_throws_ = true;
    send("ping\n");
    EXPECT_TRUE(server_closed());
    server_.join();
    EXPECT_TRUE(finished_);
    EXPECT_EQ(log.count("err=\"the library broke\""), ended_before + 1) << log.text();
}

// The pairs and the closing "OK" are two writes but leave together, so the
// client's first read after its command holds the whole answer.
TEST_F(MpdSocketConnection, AnAnswerAndItsOkArriveInOneRead) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    for (int round = 0; round < 3; ++round) {
        send("status\n");
        ASSERT_TRUE(client_readable_soon());
        char chunk[4096];
        const std::size_t n = client_.read_some(asio::buffer(chunk));
        EXPECT_EQ(std::string(chunk, n), "volume: 50\nstate: stop\nOK\n");
    }
}

TEST_F(MpdSocketConnection, ALongAnswerIsMadeWhileTheClientIsNotReading) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("playlistinfo\nping\n");
    // The client reads nothing until the whole answer has been made.
    EXPECT_TRUE(larkspin::test::wait_until([&] { return long_answer_made_.load(); }, std::chrono::seconds(20)));
    std::string want;
    for (std::size_t i = 0; i < kSocketAnswerLines; ++i) want += socket_answer_line(i);
    want += "OK\nOK\n";
    EXPECT_EQ(receive(want.size()), want);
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

// A line that arrives after the stop is never run, even though the stop woke
// the read that now finds it.
TEST_F(MpdSocketConnection, AStopWinsOverALineSentAfterIt) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    server_.request_stop();
    send("ping\nstatus\n");
    EXPECT_TRUE(server_closed());
    server_.join();
    EXPECT_TRUE(dispatcher_.ran.empty());
}

TEST_F(MpdSocketConnection, IdleAnswersTheChangesItAskedFor) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("idle\n");
    ASSERT_TRUE(send_changes_until_answered({idle::IdleSubsystem::Player}));
    EXPECT_EQ(receive(19), "changed: player\nOK\n");

    send("idle mixer\n");
    ASSERT_TRUE(send_changes_until_answered({idle::IdleSubsystem::Player, idle::IdleSubsystem::Mixer}));
    EXPECT_EQ(receive(18), "changed: mixer\nOK\n");
}

TEST_F(MpdSocketConnection, AnyLineEndsIdleWithoutRunningIt) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("idle database\nstatus\n");
    EXPECT_EQ(receive(3), "OK\n");
    send("idle\nnoidle\nping\n");
    EXPECT_EQ(receive(6), "OK\nOK\n");
    EXPECT_EQ(dispatcher_.ran, std::vector<std::string>{"ping"});
}

TEST_F(MpdSocketConnection, APartLineSentDuringIdleIsKeptForTheNextCommand) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("idle playlist\nsta");
    ASSERT_TRUE(send_changes_until_answered({idle::IdleSubsystem::Playlist}));
    EXPECT_EQ(receive(21), "changed: playlist\nOK\n");
    send("tus\n");
    EXPECT_EQ(receive(26), "volume: 50\nstate: stop\nOK\n");
    EXPECT_EQ(dispatcher_.ran, std::vector<std::string>{"status"});
}

// A client with a short wait limit. The limit counts from the server's last
// restart of it, which comes after the test's last send, so a close is never
// seen sooner than the limit after that send.
class MpdSilentClient : public MpdSocketConnection {
protected:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLimit{300};
    MpdSilentClient() { client_timeout_ = kLimit; }

    void send_and_note(std::string_view text) {
        send(text);
        last_sent_ = Clock::now();
    }
    // The server closed the connection, and not sooner than the limit allows.
    void expect_closed_after_the_limit() {
        EXPECT_TRUE(server_closed());
        EXPECT_GE(Clock::now() - last_sent_, kLimit);
        EXPECT_TRUE(larkspin::test::wait_until([&] { return finished_.load(); }));
    }

    Clock::time_point last_sent_ = Clock::now();
};

class MpdSilentClientAfter : public MpdSilentClient, public ::testing::WithParamInterface<const char*> {};

// Silent after its last line, after half a line, or in the middle of a command
// list: closed once its time has run out, and what it left unfinished never runs.
TEST_P(MpdSilentClientAfter, IsClosedWhenItsTimeRunsOutAndWhatItLeftUnfinishedIsNotRun) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send_and_note(std::string("ping\n") + GetParam());
    EXPECT_EQ(receive(3), "OK\n");
    expect_closed_after_the_limit();
    EXPECT_EQ(dispatcher_.ran, std::vector<std::string>{"ping"});
}

INSTANTIATE_TEST_SUITE_P(Silences, MpdSilentClientAfter,
                         ::testing::Values("", "sta", "command_list_begin\nstatus\n"));

TEST_F(MpdSilentClient, AClientInIdleStaysPastItsTimeAndIsTimedAgainOnceAnswered) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send("idle\n");
    ASSERT_TRUE(larkspin::test::wait_until([&] { return idle_entered_.load(); }));
    // Several times the limit, of real silence.
    pollfd p{client_.native_handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, static_cast<int>(4 * kLimit.count())), 0);
    last_sent_ = Clock::now();
    ASSERT_TRUE(send_changes_until_answered({idle::IdleSubsystem::Player}));
    EXPECT_EQ(receive(19), "changed: player\nOK\n");
    expect_closed_after_the_limit();
}

// A client that asks for a long answer and never reads it is closed too, so it
// cannot hold its place by leaving the answer in the socket.
TEST_F(MpdSilentClient, AClientThatDoesNotTakeItsAnswerIsClosedWhenItsTimeRunsOut) {
    EXPECT_EQ(receive(14), "OK MPD 0.23.0\n");
    send_and_note("playlistinfo\n");
    ASSERT_TRUE(larkspin::test::wait_until([&] { return finished_.load(); }));
    EXPECT_GE(Clock::now() - last_sent_, kLimit);
    EXPECT_TRUE(long_answer_made_);
}

}  // namespace
}  // namespace larkspin::mpd::connection
