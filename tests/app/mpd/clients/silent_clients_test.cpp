// Sockets that connect and then say nothing, against the running program with a
// small connection cap: once the connection timeout of its settings has passed
// they are closed, so mpc gets a place again, while a client waiting in idle
// keeps its own. The server listens on every interface, so this runs in a
// network namespace of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/mpd/clients/mpd_program_fixture.hpp"

namespace larkspin::test {
namespace {

constexpr int kTimeoutSeconds = 2;

TEST(MpdSilentClients, RunInANetworkNamespaceOfItsOwn) {
    expect_passed_in_network_namespace("MpdSilentClientsInNamespace.*", 1);
}

class MpdSilentClientsInNamespace : public MpdServerInNamespace {};

TEST_F(MpdSilentClientsInNamespace, AreClosedAfterTheTimeoutSoMpcGetsInWhileAnIdleClientStays) {
    const auto started = server->save(parse_json(R"({"enabled":true,"port":6600,"max_connections":4,)"
                                                 R"("connection_timeout":)" + std::to_string(kTimeoutSeconds) + "}"));
    ASSERT_EQ(started["running"], true) << started.dump();
    const auto volume_before = server->mpc_status();
    ASSERT_EQ(volume_before.status, 0) << volume_before.err;

    auto idler = server->greeted();
    ASSERT_TRUE(idler.send("idle\n"));
    // One says nothing, one leaves half a line, one stops in the middle of a
    // command list that would change the volume.
    std::vector<std::unique_ptr<LineSocket>> silent;
    for (const char* sent : {"", "stat", "command_list_begin\nsetvol 5\n"}) {
        silent.push_back(std::make_unique<LineSocket>(server->greeted()));
        ASSERT_TRUE(silent.back()->send(sent));
    }
    const auto refused = server->mpc_status();
    EXPECT_NE(refused.status, 0) << refused.out;

    for (auto& socket : silent) EXPECT_TRUE(socket->closed_by_peer(std::chrono::seconds(5 * kTimeoutSeconds)));
    const auto admitted = server->mpc_status();
    EXPECT_EQ(admitted.status, 0) << admitted.err;
    // The unfinished list never ran.
    EXPECT_EQ(admitted.out, volume_before.out);

    // The idle client waited all that time and is still served.
    EXPECT_FALSE(idler.readable_now());
    ASSERT_TRUE(idler.send("noidle\n"));
    EXPECT_EQ(idler.answer(), "OK\n");
    ASSERT_TRUE(idler.send("ping\n"));
    EXPECT_EQ(idler.answer(), "OK\n");
}

}  // namespace
}  // namespace larkspin::test
