// Raw bytes on a socket: the greeting, how lines are cut and guarded, command
// lists, the password gate and the answers to commands the server does not have.
// The server listens on every interface, so these run in a network namespace of the test's own.
#include <sys/socket.h>

#include <string>

#include "app/mpd/clients/mpd_program_fixture.hpp"

namespace larkspin::test {
namespace {

TEST(RawMpdClients, RunInANetworkNamespaceOfTheirOwn) {
    expect_passed_in_network_namespace("RawMpdClient.*", 2);
}

// What these tests check does not depend on the track having started.
class RawMpdClient : public MpdProgram {
protected:
    RawMpdClient() { wait_for_playback = false; }
};

TEST_F(RawMpdClient, LinesAreCutAtLineFeedsBadCommandsGetAnAckAndLinesThatCannotBeMpdClose) {
    ASSERT_EQ(bridge("player_set_volume", R"({"value":0.4})").status, 0);
    LineSocket socket(port);
    ASSERT_TRUE(socket.connected());
    // The greeting comes before the client says anything.
    ASSERT_EQ(socket.read_line(), "OK MPD 0.23.0");
    EXPECT_FALSE(socket.readable_now());

    struct Case {
        std::string sent;
        std::string answer;
    };
    const Case cases[] = {
        {"ping\n", "OK\n"},
        {"ping\r\n", "OK\n"},
        {"ping   \n", "OK\n"},
        {"   ping\n", "OK\n"},
        // Blank lines get no answer at all: only the ping after them is answered.
        {"\n   \n\t\nping\n", "OK\n"},
        {"play x\n", "ACK [2@0] {play} invalid argument\n"},
        {"seek 1\n", "ACK [2@0] {seek} invalid argument\n"},
        {"bogus 1 2\n", "ACK [5@0] {bogus} unknown command \"bogus\"\n"},
        {"play 99\n", "ACK [2@0] {play} Bad song index\n"},
        {"deleteid 999999\n", "ACK [50@0] {deleteid} No such song\n"},
        {"getvol\n", "volume: 40\nOK\n"},
        // Bytes that are not UTF-8 are only replaced, never a reason to close.
        {"bogus\xff\xfe\n", "ACK [5@0] {bogus\xef\xbf\xbd\xef\xbf\xbd} unknown command \"bogus\xef\xbf\xbd\xef\xbf\xbd\"\n"},
        {"command_list_begin\nping\nbogus\nping\ncommand_list_end\n", "ACK [5@1] {bogus} unknown command \"bogus\"\n"},
        {"command_list_ok_begin\nping\nping\ncommand_list_end\n", "list_OK\nlist_OK\nOK\n"},
        {"command_list_begin\ncommand_list_end\n", "OK\n"},
        // A blank line inside a list is not counted in the index of the failing command.
        {"command_list_begin\nping\n\nplay 99\nclear\ncommand_list_end\n", "ACK [2@1] {play} Bad song index\n"},
        {"command_list_ok_begin\nping\nidle\ncommand_list_end\n", "list_OK\nACK [2@1] {idle} idle is not allowed in a list\n"},
        {"command_list_begin\nclose\ncommand_list_end\nping\n", "OK\n"},
        // With spaces around it the keyword is just an unknown command.
        {" command_list_begin \n", "ACK [5@0] {command_list_begin} unknown command \"command_list_begin\"\n"},
        {"outputs\n", "outputid: 0\noutputname: default\noutputenabled: 1\nOK\n"},
        {"consume 0\n", "OK\n"},
        {"noidle\n", "OK\n"},
        // No command browses, searches or adds from the library.
        {"find any Tone\n", "ACK [5@0] {find} unknown command \"find\"\n"},
        {"search any tone\n", "ACK [5@0] {search} unknown command \"search\"\n"},
        {"list artist\n", "ACK [5@0] {list} unknown command \"list\"\n"},
        {"listall\n", "ACK [5@0] {listall} unknown command \"listall\"\n"},
        {"lsinfo\n", "ACK [5@0] {lsinfo} unknown command \"lsinfo\"\n"},
        {"add \"01.flac\"\n", "ACK [5@0] {add} unknown command \"add\"\n"},
        {"update\n", "ACK [5@0] {update} unknown command \"update\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_TRUE(socket.send(c.sent));
        std::string got = socket.answer();
        // The close-in-a-list case answers the list and then the ping after it.
        if (c.sent.rfind("command_list_begin\nclose", 0) == 0) {
            EXPECT_EQ(got, "OK\n");
            got = socket.answer();
        }
        EXPECT_EQ(got, c.answer);
    }
    // The failed list above never reached its "clear".
    EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[0], kQueueOrder[1], kQueueOrder[2], kQueueOrder[3], kQueueOrder[4]}));

    // A line of 65,536 bytes is still a line.
    const std::string longest = "ping" + std::string(65'532, ' ') + "\n";
    ASSERT_EQ(longest.size(), 65'537U);
    ASSERT_TRUE(socket.send(longest));
    EXPECT_EQ(socket.answer(), "OK\n");

    // A last command without a line feed is still answered when the client stops sending.
    ASSERT_TRUE(socket.send("status"));
    ::shutdown(socket.fd(), SHUT_WR);
    const auto status = socket.answer();
    EXPECT_NE(status.find("\nplaylistlength: 5\n"), std::string::npos) << status;
    EXPECT_EQ(status.substr(status.size() - 3), "OK\n") << status;
    EXPECT_TRUE(socket.closed_by_peer());

    // Lines that cannot be MPD (a web request, capitals, digits, quotes) and a
    // line past the length limit close the connection without an answer.
    const std::string closing[] = {
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "Ping\n",
        "1ping\n",
        "\"ping\"\n",
        "   PING\n",
        "command_list_begin\nping\nStatus\ncommand_list_end\n",
        std::string(70'000, 'a'),
    };
    for (const auto& sent : closing) {
        SCOPED_TRACE(sent.substr(0, 40));
        auto refused = greeted();
        ASSERT_TRUE(refused.send(sent));
        EXPECT_TRUE(refused.closed_by_peer());
        EXPECT_EQ(refused.received(), "");
    }
    // "close" is answered first.
    auto closed = greeted();
    ASSERT_TRUE(closed.send("close\n"));
    EXPECT_TRUE(closed.closed_by_peer());
    EXPECT_EQ(closed.received(), "OK\n");
    // None of that harmed the server.
    auto after = greeted();
    ASSERT_TRUE(after.send("ping\n"));
    EXPECT_EQ(after.answer(), "OK\n");
}

TEST_F(RawMpdClient, ThePasswordGatesEveryCommandButPingCloseAndPassword) {
    ASSERT_EQ(bridge("player_set_volume", R"({"value":0.4})").status, 0);
    auto before = greeted();
    ASSERT_NO_FATAL_FAILURE(enable_mpd("s3cret word"));
    // Saving the settings restarted the server: its earlier clients are gone.
    EXPECT_TRUE(before.closed_by_peer());
    const std::string refused = "ACK [4@0] {} you don't have permission for this command\n";

    auto socket = greeted();
    struct Case {
        std::string sent;
        std::string answer;
    };
    const Case cases[] = {
        {"status\n", refused},
        {"commands\n", refused},
        {"bogus\n", refused},
        {"play x\n", refused},
        {"find any tone\n", refused},
        {"idle\n", "ACK [4@0] {idle} you don't have permission for this command\n"},
        {"ping\n", "OK\n"},
        {"password wrong\n", "ACK [3@0] {password} incorrect password\n"},
        {"password s3cret\n", "ACK [3@0] {password} incorrect password\n"},
        {"clear\n", refused},
        {"command_list_begin\nping\nstatus\ncommand_list_end\n", "ACK [4@1] {} you don't have permission for this command\n"},
        {"password \"s3cret word\"\n", "OK\n"},
        {"password wrong\n", "ACK [3@0] {password} incorrect password\n"},
        {"getvol\n", "volume: 40\nOK\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_TRUE(socket.send(c.sent));
        EXPECT_EQ(socket.answer(), c.answer);
    }
    EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[0], kQueueOrder[1], kQueueOrder[2], kQueueOrder[3], kQueueOrder[4]}));

    // A password inside a list opens the commands after it.
    auto listed = greeted();
    ASSERT_TRUE(listed.send("command_list_ok_begin\npassword \"s3cret word\"\ngetvol\ncommand_list_end\n"));
    EXPECT_EQ(listed.answer(), "list_OK\nvolume: 40\nlist_OK\nOK\n");

    // mpc gives the password in front of the host.
    const auto without = mpc({"status"});
    EXPECT_NE(without.status, 0);
    EXPECT_NE(without.err.find(kMpcRefusedWithoutPassword), std::string::npos) << without.err;
    const auto with = mpc({"status"}, "s3cret word@127.0.0.1");
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_NE(with.out.find("volume: 40%"), std::string::npos) << with.out;
    const auto wrong = mpc({"status"}, "nope@127.0.0.1");
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("incorrect password"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace larkspin::test
