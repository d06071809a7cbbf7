// Idle clients told of changes made anywhere: through the interface's bridge,
// by other MPD clients, and by the server stopping; many of them at once.
// The server listens on every interface, so these run in a network namespace of the test's own.
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/mpd/clients/mpd_program_fixture.hpp"

namespace larkspin::test {
namespace {

TEST(IdleClients, RunInANetworkNamespaceOfTheirOwn) {
    expect_passed_in_network_namespace("IdleClient.*:ManyIdleClients.*", 2);
}

using IdleClient = MpdProgram;

// Repeats `change` (given the attempt number) until `socket` has something to
// read, then answers what it says. Nothing tells a client when the server has
// made its "idle" a wait (that the server read it comes a moment before), so
// one change could come too early to count.
std::string woken_by(LineSocket& socket, const std::function<void(int)>& change) {
    for (int attempt = 0; attempt < 40 && !socket.readable_now(); ++attempt) {
        change(attempt);
        wait_until([&] { return socket.readable_now(); }, 250ms);
    }
    return socket.answer();
}

// The playlist version as status reports it.
std::string playlist_version(LineSocket& socket) {
    socket.send("status\n");
    const auto status = socket.answer();
    const auto at = status.find("\nplaylist: ");
    if (at == std::string::npos) return "none in " + status;
    return status.substr(at + 11, status.find('\n', at + 1) - at - 11);
}

TEST_F(IdleClient, ChangesMadeThroughTheInterfaceWakeIdleClients) {
    auto idler = greeted();
    auto other = greeted();

    ASSERT_TRUE(idler.send("idle mixer\n"));
    EXPECT_EQ(woken_by(idler,
                       [&](int i) {
                           bridge("player_set_volume", i % 2 ? R"({"value":0.6})" : R"({"value":0.5})");
                       }),
              "changed: mixer\nOK\n");

    const auto before = std::stoul(playlist_version(other));
    int reorders = 0;
    ASSERT_TRUE(idler.send("idle playlist\n"));
    EXPECT_EQ(woken_by(idler,
                       [&](int) {
                           ++reorders;
                           bridge("player_reorder_queue", R"({"fromPosition":4,"toPosition":1})");
                       }),
              "changed: playlist\nOK\n");
    // Each edit of the queue is one step of the version clients see.
    EXPECT_EQ(playlist_version(other), std::to_string(before + reorders));
    if (reorders == 1) {
        EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[0], kQueueOrder[4], kQueueOrder[1], kQueueOrder[2], kQueueOrder[3]}));
    }

    ASSERT_TRUE(idler.send("idle options\n"));
    EXPECT_EQ(woken_by(idler, [&](int) { bridge("player_cycle_repeat"); }), "changed: options\nOK\n");

    ASSERT_TRUE(idler.send("idle player\n"));
    EXPECT_EQ(woken_by(idler, [&](int) { bridge("player_next"); }), "changed: player\nOK\n");

    // Ended by the client: "noidle", or any other line, which is not run.
    ASSERT_TRUE(idler.send("idle\nnoidle\n"));
    EXPECT_EQ(idler.answer(), "OK\n");
    ASSERT_TRUE(idler.send("idle database\nclear\n"));
    EXPECT_EQ(idler.answer(), "OK\n");
    EXPECT_EQ(sql("SELECT count(*) FROM queue_item;"), "5");
    ASSERT_TRUE(idler.send("ping\n"));
    EXPECT_EQ(idler.answer(), "OK\n");

    // mpc waits the same way and names what changed. It asks for the queue alone:
    // the track skipped to above may still send a late player change on a busy
    // machine.
    ASSERT_TRUE(wait_until([&] { return player_state() == "playing"; }, 10s)) << state().dump();
    Launch launch;
    launch.argv = {"mpc", "idle", "playlist"};
    launch.env = client_env("127.0.0.1");
    launch.out = dir.path() / "mpc-idle.out.txt";
    launch.err = dir.path() / "mpc-idle.err.txt";
    Program mpc_idle(launch);
    EXPECT_TRUE(wait_until(
        [&] {
            if (mpc_idle.exit_status()) return true;
            bridge("player_reorder_queue", R"({"fromPosition":0,"toPosition":4})");
            return wait_until([&] { return mpc_idle.exit_status().has_value(); }, 250ms);
        },
        15s));
    EXPECT_EQ(mpc_idle.exit_status(), 0) << read_text(launch.err);
    EXPECT_NE(read_text(launch.out).find("playlist\n"), std::string::npos) << read_text(launch.out);

    // Stopping the server answers an idle client before its socket closes. The
    // ping's answer shows the server reading this client; its idle follows at once.
    ASSERT_TRUE(idler.send("ping\nidle\n"));
    EXPECT_EQ(idler.answer(), "OK\n");
    const auto stopped = bridge("mpd_set_config", R"({"cfg":{"enabled":false,"port":0,"password":""}})");
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    // A stop keeps `enabled` of the last start.
    EXPECT_EQ(stopped.out, R"({"enabled":true,"running":false,"bound_address":null,"port":null,"last_error":null})");
    EXPECT_EQ(idler.answer(), "OK\n");
    EXPECT_TRUE(idler.closed_by_peer());
    EXPECT_TRUE(other.closed_by_peer());
    EXPECT_FALSE(LineSocket(port).connected());
}

// The many clients wait for an options change alone, whatever the player does meanwhile.
class ManyIdleClients : public MpdProgram {
protected:
    ManyIdleClients() { wait_for_playback = false; }
};

TEST_F(ManyIdleClients, TwoHundredAreHeldAndAllWokenByOneChange) {
    constexpr int kClients = 200;
    // More than are served at once unless the settings say so; mpc comes too.
    ASSERT_NO_FATAL_FAILURE(enable_mpd("", kClients + 1));
    std::vector<LineSocket> idlers;
    idlers.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
        idlers.emplace_back(port);
        ASSERT_TRUE(idlers.back().connected()) << i;
        ASSERT_EQ(idlers.back().read_line(), "OK MPD 0.23.0") << i;
        // The ping's answer shows the server reading this client; its idle follows at once.
        ASSERT_TRUE(idlers.back().send("ping\nidle options\n"));
    }
    for (int i = 0; i < kClients; ++i) ASSERT_EQ(idlers[i].read_line(), "OK") << i;
    // Held: none of them has been answered.
    for (int i = 0; i < kClients; ++i) EXPECT_FALSE(idlers[i].readable_now()) << i;

    ASSERT_EQ(mpc({"-q", "repeat", "on"}).status, 0);
    EXPECT_EQ(setting("player.repeat_mode"), "all");
    int woken = 0;
    for (int i = 0; i < kClients; ++i) {
        const auto answer = idlers[i].answer(10s);
        if (answer == "changed: options\nOK\n")
            ++woken;
        else
            ADD_FAILURE() << "client " << i << " answered: " << answer;
    }
    EXPECT_EQ(woken, kClients);
    // Every one of them goes on serving commands.
    for (auto& idler : idlers) ASSERT_TRUE(idler.send("ping\n"));
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(idlers[i].answer(), "OK\n") << i;

    // Turning the server off ends every one of them, idle again or not.
    for (int i = 0; i < kClients; i += 2) ASSERT_TRUE(idlers[i].send("idle\n"));
    // The server has read every one of those idles: one still in its socket
    // when the server stops is a command it never took in, and gets no answer.
    for (int i = 0; i < kClients; i += 2) {
        ASSERT_TRUE(wait_until(
            [&] {
                const auto unread = idlers[i].unread_by_server();
                return unread && *unread == 0;
            },
            10s))
            << i;
    }
    ASSERT_EQ(bridge("mpd_set_config", R"({"cfg":{"enabled":false,"port":0,"password":""}})").status, 0);
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(idlers[i].closed_by_peer()) << i;
        // An idle client is answered before it is let go; the others get nothing.
        EXPECT_EQ(idlers[i].received(), i % 2 == 0 ? "OK\n" : "") << i;
    }
}

}  // namespace
}  // namespace larkspin::test
