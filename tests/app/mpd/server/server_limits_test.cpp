// The server's bounds with real clients on loopback: how many it serves at once
// and with how many threads, and the memory that a client's command lists may
// make it hold.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mpd/connection/pending_command_list.hpp"
#include "app/mpd/server/mpd_worker.hpp"
#include "support/line_socket.hpp"
#include "support/log_capture.hpp"
#include "support/network_namespace.hpp"
#include "support/process_memory.hpp"
#include "support/wait.hpp"

namespace larkspin::mpd {
namespace {

using namespace std::chrono_literals;
using test::LineSocket;

constexpr std::string_view kGreeting = "OK MPD 0.23.0";
constexpr std::uint64_t kMiB = 1024 * 1024;

// The server listens on every interface, so these run in a network namespace of their own.
TEST(MpdServerLimitsOuter, RunInANetworkNamespaceOfTheirOwn) {
    test::expect_passed_in_network_namespace("MpdServerLimits.*", 3);
}

class MpdServerLimits : public test::OwnNetworkNamespaceTest {
protected:
    void SetUp() override {
        test::OwnNetworkNamespaceTest::SetUp();
        if (!set_up()) return;
        // The worker's jobs run on the caller: start and status are answered in turn.
        handle_ = MpdHandle::start_worker([](std::function<void()> job) {
            job();
            return true;
        });
        MpdConfig config;
        config.enabled = true;
        config.port = 0;
        handle_->start(framework::AppHandle{}, config);
        const MpdStatus status = handle_->status();
        ASSERT_TRUE(status.running) << status.last_error.value_or("");
        port_ = *status.port;
    }
    void TearDown() override {
        if (handle_) handle_->shut_down();
    }

    // A client past its greeting; null when it got something else.
    std::unique_ptr<LineSocket> greeted_client() {
        auto client = std::make_unique<LineSocket>(port_);
        if (client->read_line() != kGreeting) return nullptr;
        return client;
    }

    std::shared_ptr<MpdHandle> handle_;
    std::uint16_t port_ = 0;
};

TEST_F(MpdServerLimits, ClientsPastTheCapAreRefusedWithALineAndAClientThatLeftFreesItsPlace) {
    auto& log = test::LogCapture::instance();
    constexpr std::string_view kRefusalLog = "too many MPD clients";
    const std::size_t logged_before = log.count(kRefusalLog);
    std::vector<std::unique_ptr<LineSocket>> clients;
    for (std::uint32_t i = 0; i < kDefaultMaxConnections; ++i) {
        clients.push_back(greeted_client());
        ASSERT_NE(clients.back(), nullptr) << "client " << i;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        LineSocket refused(port_);
        EXPECT_EQ(refused.read_line(), "ACK [52@0] {} too many connections");
        EXPECT_TRUE(refused.closed_by_peer());
    }
    // A flood past the cap is one line in the log, not one each.
    EXPECT_EQ(log.count(kRefusalLog), logged_before + 1);
    // Those let in are served as before, each on one thread.
    for (auto* client : {clients.front().get(), clients.back().get()}) {
        ASSERT_TRUE(client->send("ping\n"));
        EXPECT_EQ(client->answer(), "OK\n");
    }
    EXPECT_LE(test::threads_named("mpd-conn"), kDefaultMaxConnections);

    clients.front().reset();
    // The place is free once the server has seen the client leave.
    std::unique_ptr<LineSocket> next;
    ASSERT_TRUE(test::wait_until([&] { return (next = greeted_client()) != nullptr; }, 10s));
    ASSERT_TRUE(next->send("ping\n"));
    EXPECT_EQ(next->answer(), "OK\n");
    LineSocket refused(port_);
    EXPECT_EQ(refused.read_line(), "ACK [52@0] {} too many connections");
    EXPECT_EQ(log.count(kRefusalLog), logged_before + 2);
    // The place is given back before the left client's thread has quite ended.
    EXPECT_TRUE(test::wait_until([] { return test::threads_named("mpd-conn") <= kDefaultMaxConnections; }, 5s))
        << test::threads_named("mpd-conn");
}

TEST_F(MpdServerLimits, NearlyFullCommandListsHoldLittleMoreThanTheirBytesAndGiveThemBack) {
    if (!test::kResidentSizeTellsOurUse) GTEST_SKIP() << "under a sanitizer the resident size is not what the code holds";
    constexpr std::size_t kClients = 4;
    std::vector<std::unique_ptr<LineSocket>> clients;
    for (std::size_t i = 0; i < kClients; ++i) {
        clients.push_back(greeted_client());
        ASSERT_NE(clients.back(), nullptr);
        // Each connection's thread has run once: its start is not the lists' memory.
        ASSERT_TRUE(clients.back()->send("command_list_begin\nping\ncommand_list_end\n"));
        ASSERT_EQ(clients.back()->answer(), "OK\n");
    }
    std::string list = "command_list_begin\n";
    while (list.size() + 5 < connection::kMaxCommandListBytes) list += "ping\n";

    const std::uint64_t before_kib = test::status_kib("VmRSS:");
    test::reset_peak_resident();
    // Every list is held unrun until its end comes, after all of them were sent.
    for (auto& client : clients) ASSERT_TRUE(client->send(list));
    for (auto& client : clients) ASSERT_TRUE(client->send("command_list_end\n"));
    for (auto& client : clients) EXPECT_EQ(client->answer(30s), "OK\n");
    const std::uint64_t peak_kib = test::status_kib("VmHWM:");
    // The lines as sent and a little more; a parsed command per ping took some
    // 70 MB for each list.
    EXPECT_LT((peak_kib - before_kib) * 1024, kClients * connection::kMaxCommandListBytes + 8 * kMiB)
        << "before " << before_kib << " KiB, peak " << peak_kib << " KiB";
    // And the lists' memory goes back once they have run, clients still connected.
    EXPECT_TRUE(test::wait_until([&] { return test::status_kib("VmRSS:") * 1024 < before_kib * 1024 + 4 * kMiB; }))
        << "before " << before_kib << " KiB, now " << test::status_kib("VmRSS:") << " KiB";
}

TEST_F(MpdServerLimits, AListPastTheCapEndsTheConnectionWhileTheClientIsStillSending) {
    auto client = greeted_client();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->send("command_list_begin\n"));
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += "ping\n";
    // The socket buffers hold some megabytes; a server that waited for the list's
    // end would take all of this.
    constexpr std::size_t kEndless = 64 * kMiB;
    std::size_t sent = 0;
    while (sent < kEndless && client->send(chunk)) sent += chunk.size();
    EXPECT_LT(sent, kEndless);
    EXPECT_GE(sent, connection::kMaxCommandListBytes - chunk.size());
    EXPECT_TRUE(client->closed_by_peer());
    EXPECT_EQ(client->received(), "");
}

}  // namespace
}  // namespace larkspin::mpd
