// The mpc command-line client against the running program: what it reports is
// the application's own queue and player, and what it changes is changed exactly
// as the interface's commands would change it.
// The server listens on every interface, so these run in a network namespace of the test's own.
#include <string>

#include "app/mpd/clients/mpd_program_fixture.hpp"

namespace larkspin::test {
namespace {

TEST(MpcClients, RunInANetworkNamespaceOfTheirOwn) {
    expect_passed_in_network_namespace("MpcClient.*", 5);
}

// The title of library track `i` (files are made in title order).
std::string title(std::size_t i) { return "Tone " + std::to_string(i + 1); }

using MpcClient = MpdProgram;

TEST_F(MpcClient, StatusCurrentAndPlaylistShowTheApplicationsQueue) {
    ASSERT_EQ(bridge("player_set_volume", R"({"value":0.4})").status, 0);

    const auto status = mpc({"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("Tester - " + title(kQueueOrder[0]) + "\n[playing] #1/5"), std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("volume: 40%   repeat: off   random: off   single: off   consume: off"),
              std::string::npos)
        << status.out;

    const auto current = mpc({"current"});
    EXPECT_EQ(current.out, "Tester - " + title(kQueueOrder[0]));

    std::string listed;
    for (auto i : kQueueOrder) listed += (listed.empty() ? "" : "\n") + ("Tester - " + title(i));
    EXPECT_EQ(mpc({"playlist"}).out, listed);

    // An edit made through the interface is what the next listing shows.
    ASSERT_EQ(bridge("player_reorder_queue", R"({"fromPosition":4,"toPosition":0})").status, 0);
    EXPECT_EQ(mpc({"playlist", "-f", "%title%"}).out,
              title(kQueueOrder[4]) + "\n" + title(kQueueOrder[0]) + "\n" + title(kQueueOrder[1]) + "\n" +
                  title(kQueueOrder[2]) + "\n" + title(kQueueOrder[3]));
    EXPECT_EQ(mpc({"current", "-f", "%title% %position%"}).out, title(kQueueOrder[0]) + " 2");

    // So is a tag edit of a queued track, which leaves the queue itself as it was.
    const auto renamed = bridge("update_track_tags", R"({"trackId":)" + std::to_string(tracks[kQueueOrder[1]]) +
                                                         R"(,"edit":{"title":"Renamed"}})");
    ASSERT_EQ(renamed.status, 0) << renamed.out << renamed.err;
    EXPECT_EQ(mpc({"playlist", "-f", "%title%"}).out, title(kQueueOrder[4]) + "\n" + title(kQueueOrder[0]) +
                                                          "\nRenamed\n" + title(kQueueOrder[2]) + "\n" +
                                                          title(kQueueOrder[3]));

    // Browsing and searching the library is not offered: mpc reports the server's refusal.
    const auto listall = mpc({"listall"});
    EXPECT_NE(listall.status, 0);
    EXPECT_EQ(listall.out, "");
    EXPECT_NE(listall.err.find("unknown command \"listall\""), std::string::npos) << listall.err;
    const auto search = mpc({"search", "any", "tone"});
    EXPECT_NE(search.status, 0);
    EXPECT_NE(search.err.find("unknown command \"search\""), std::string::npos) << search.err;
    EXPECT_NE(mpc({"add", "01.flac"}).status, 0);
    EXPECT_EQ(sql("SELECT count(*) FROM queue_item;"), "5");
}

TEST_F(MpcClient, TransportCommandsMoveThePlayerAsTheInterfaceWould) {
    ASSERT_EQ(mpc({"-q", "play", "3"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[2]]); }, 10s)) << state().dump();
    EXPECT_EQ(current_index(), "2");

    ASSERT_EQ(mpc({"-q", "pause"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return player_state() == "paused"; }, 5s)) << state().dump();
    EXPECT_NE(mpc({"status"}).out.find("[paused]  #3/5"), std::string::npos);
    ASSERT_EQ(mpc({"-q", "play"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[2]]); }, 5s)) << state().dump();

    ASSERT_EQ(mpc({"-q", "next"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[3]]); }, 10s)) << state().dump();
    EXPECT_EQ(current_index(), "3");
    // Early in a track, previous goes back a track rather than to the start;
    // the seek keeps a slow start of the track from passing that point.
    ASSERT_EQ(mpc({"-q", "seek", "0:00"}).status, 0);
    ASSERT_EQ(mpc({"-q", "prev"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[2]]); }, 10s)) << state().dump();
    EXPECT_EQ(current_index(), "2");

    ASSERT_EQ(mpc({"-q", "seek", "0:20"}).status, 0);
    EXPECT_TRUE(wait_until(
        [&] {
            const auto s = state();
            const auto at = s.is_object() ? test::member_or(s, "position_ms", std::int64_t{0}) : 0;
            return at >= 19'500 && at < 29'000;
        },
        5s))
        << state().dump();
    EXPECT_TRUE(playing(tracks[kQueueOrder[2]]));
    const auto status = mpc({"status", "-f", "%title%"});
    EXPECT_NE(status.out.find("[playing] #3/5   0:2"), std::string::npos) << status.out;

    ASSERT_EQ(mpc({"-q", "stop"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return player_state() != "playing" && player_state() != "paused"; }, 5s))
        << state().dump();
}

TEST_F(MpcClient, DeleteAndMoveEditTheStoredQueueAndKeepTheCurrentEntry) {
    ASSERT_EQ(mpc({"-q", "play", "2"}).status, 0);
    ASSERT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[1]]); }, 10s)) << state().dump();

    // mpc counts from 1: "del 1" removes the first entry, before the current one.
    ASSERT_EQ(mpc({"-q", "del", "1"}).status, 0);
    EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[1], kQueueOrder[2], kQueueOrder[3], kQueueOrder[4]}));
    EXPECT_EQ(current_index(), "0");
    EXPECT_TRUE(playing(tracks[kQueueOrder[1]]));

    ASSERT_EQ(mpc({"-q", "move", "1", "4"}).status, 0);
    EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[2], kQueueOrder[3], kQueueOrder[4], kQueueOrder[1]}));
    EXPECT_EQ(current_index(), "3");
    EXPECT_TRUE(playing(tracks[kQueueOrder[1]]));

    // The interface reads the same queue.
    const auto queue = test::parse_json_or_null(bridge("player_get_queue").out);
    ASSERT_TRUE(queue.is_object()) << queue.dump();
    std::vector<std::int64_t> shown;
    for (const auto& item : queue["items"].elements()) shown.push_back(test::member_or(item, "id", std::int64_t{-1}));
    EXPECT_EQ(shown, (std::vector<std::int64_t>{tracks[kQueueOrder[2]], tracks[kQueueOrder[3]], tracks[kQueueOrder[4]],
                                                tracks[kQueueOrder[1]]}))
        << queue.dump();
    EXPECT_EQ(test::member_or(queue, "current_index", -1), 3) << queue.dump();

    // mpc checks the number itself; the server's own answer to a bad index:
    auto socket = greeted();
    ASSERT_TRUE(socket.send("delete 4\n"));
    EXPECT_EQ(socket.answer(), "ACK [2@0] {delete} Bad song index\n");
    ASSERT_TRUE(socket.send("move 0 4\n"));
    EXPECT_EQ(socket.answer(), "ACK [2@0] {move} Bad song index\n");
    EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[2], kQueueOrder[3], kQueueOrder[4], kQueueOrder[1]}));
}

TEST_F(MpcClient, VolumeAndOptionsAreTheProfilesOwnSettings) {
    ASSERT_EQ(mpc({"-q", "volume", "30"}).status, 0);
    EXPECT_EQ(setting("player.volume"), "30");
    EXPECT_NEAR(test::member_or(state(), "volume", -1.0), 0.30, 0.005);
    ASSERT_EQ(mpc({"-q", "volume", "+5"}).status, 0);
    EXPECT_EQ(setting("player.volume"), "35");
    EXPECT_NEAR(test::member_or(state(), "volume", -1.0), 0.35, 0.005);
    ASSERT_EQ(mpc({"-q", "volume", "-40"}).status, 0);
    EXPECT_EQ(setting("player.volume"), "0");

    struct Step {
        std::vector<std::string> args;
        const char* key;
        const char* stored;
        const char* shown;  // mpc's own line of the options
    };
    const Step steps[] = {
        {{"random", "on"}, "player.shuffle", "true", "random: on    single: off"},
        {{"random", "off"}, "player.shuffle", "false", "random: off   single: off"},
        {{"repeat", "on"}, "player.repeat_mode", "all", "repeat: on    random: off   single: off"},
        {{"single", "on"}, "player.repeat_mode", "one", "repeat: on    random: off   single: on "},
        // Turning single off keeps repeat on; turning repeat off ends both.
        {{"single", "off"}, "player.repeat_mode", "all", "repeat: on    random: off   single: off"},
        {{"repeat", "off"}, "player.repeat_mode", "off", "repeat: off   random: off   single: off"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args[0] + " " + step.args[1]);
        const auto done = mpc(step.args);
        ASSERT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(setting(step.key), step.stored);
        EXPECT_NE(done.out.find(step.shown), std::string::npos) << done.out;
    }
    // The interface's own toggle shows through to the client.
    ASSERT_EQ(bridge("player_cycle_repeat").out, R"("all")");
    EXPECT_NE(mpc({"status"}).out.find("repeat: on "), std::string::npos);
}

// After a restart the engine has loaded nothing, but the queue's current entry
// is still the one a play starts: mpc shows it as the stopped song, and a client
// that plays the id status gives plays that entry.
constexpr const char* kPlayTheStatusSong = R"PY(
import sys, mpd
c = mpd.MPDClient()
c.timeout = 10
c.connect('127.0.0.1', int(sys.argv[1]))
s = c.status()
print(s['state'], s['song'], s['songid'])
c.playid(s['songid'])
c.close()
)PY";

TEST_F(MpcClient, AfterARestartTheQueuesCurrentEntryIsTheStoppedSong) {
    ASSERT_EQ(mpc({"-q", "play", "3"}).status, 0);
    ASSERT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[2]]); }, 10s)) << state().dump();
    ASSERT_EQ(program->stop(SIGTERM), 0) << read_text(dir.path() / "stderr.txt");
    // Row ids apart from the positions, so the id a client is given is seen to be the row's.
    sql("UPDATE queue_item SET id = id + 40;");
    program.emplace(dir.path());
    ASSERT_FALSE(program->wait_for_address().empty()) << read_text(dir.path() / "stderr.txt");
    ASSERT_TRUE(wait_until(
        [&] {
            const auto status = test::parse_json_or_null(bridge("mpd_get_status").out);
            if (!status.is_object() || test::member_or(status, "running", false) != true) return false;
            port = test::as<std::uint16_t>(status["port"]);
            return port != 0;
        },
        10s));

    const auto shown = mpc({"status"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.find("[playing]"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("[paused]"), std::string::npos) << shown.out;
    EXPECT_EQ(mpc({"status", "%songpos%/%length%"}).out, "3/5");

    const auto ran = python(kPlayTheStatusSong);
    ASSERT_EQ(ran.status, 0) << ran.out << "\n" << ran.err;
    EXPECT_EQ(ran.out, "stop 2 " + sql("SELECT id FROM queue_item WHERE position = 2;"));
    EXPECT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[2]]); }, 10s)) << state().dump();
}

}  // namespace
}  // namespace larkspin::test
