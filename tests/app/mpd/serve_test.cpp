/*
 * Runs whole client sessions through serve and compares the bytes written, their split into
 * writes, and the commands run. A ScriptedStream plays the client, and the hooks pass commands to
 * a FakeDispatcher and idle to a stub or to idle_race. serve sends the greeting, then answers line
 * by line, holding back the lines of a list until command_list_end. The two helpers drop the
 * greeting from the writes they return; tests that stall the client or look at unread input build
 * the stream themselves.
 */
#include "app/mpd/connection/serve.hpp"

#include <gtest/gtest.h>

#include <array>

#include "app/mpd/connection/command_list.hpp"
#include "app/mpd/connection/idle_race.hpp"
#include "fake_dispatcher.hpp"
#include "scripted_stream.hpp"

namespace larkspin::mpd::connection {
namespace {

using test::FakeDispatcher;
using test::ScriptedChunk;
using test::ScriptedStop;
using test::ScriptedStream;

// FakeDispatcher has no such text, so seeing this line shows that the refusal came from serve and
// not from the command hook.
constexpr std::string_view kPermissionAck = "ACK [4@0] {idle} you don't have permission for this command\n";

struct ServeRun {
    std::vector<std::string> writes;  // after the greeting
    std::vector<std::string> ran;
    std::string error;  // empty for a quiet end
    // The subsystems of each idle that got to the idle hook, one entry per call. An idle that was
    // refused or stood in a list leaves none.
    std::vector<std::vector<std::string>> idles;
};

// Runs a session to its end and gathers what the client and the hooks saw. Without a password set
// the connection starts authorised, so status answers at once; with one, "password pw" has to come
// first.
ServeRun serve_script(std::vector<ScriptedChunk> chunks, bool password_set = false) {
    ScriptedStream stream(std::move(chunks));
    FakeDispatcher dispatcher;
    ServeRun run;
    // Both hooks refer to locals of this function, so they must not be used once it returns.
    ConnectionHooks hooks{
        [&](const protocol::MpdCommand& command, bool& authorised, AnswerWriter&) {
            return dispatcher(command, authorised);
        },
        [&](const protocol::Idle& idle, LineReader&, ByteStream& out) -> tl::expected<IdleEnd, StreamError> {
            run.idles.push_back(idle.subsystems);
            // Answers at once as if a player change had come, so a script with idle in it needs no
            // waiting.
            auto written = out.write_all("changed: player\nOK\n");
            if (!written) return tl::unexpected(written.error());
            return IdleEnd::Answered;
        }};
    auto served = serve(stream, password_set, hooks);
    if (!served) run.error = served.error().message;
    EXPECT_FALSE(stream.writes.empty());
    // The check above does not end the function, so this guard keeps front() and begin() + 1 away
    // from an empty vector.
    if (!stream.writes.empty()) {
        EXPECT_EQ(stream.writes.front(), "OK MPD 0.23.0\n");
        run.writes.assign(stream.writes.begin() + 1, stream.writes.end());
    }
    run.ran = dispatcher.ran;
    return run;
}

TEST(MpdServe, AnswersSingleCommandsInTwoWrites) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> writes;
        std::vector<std::string> ran;
    };
    // An answer to a single command is two writes: the body, which is the "" in these tables when
    // there are no pairs, and then OK. An ACK is a single write, so bogus followed by ping makes
    // three writes in all.
    const Case cases[] = {
        {"line ends and trailing spaces", "ping\r\nping\nping   \n", {"", "OK\n", "", "OK\n", "", "OK\n"},
         {"ping", "ping", "ping"}},
        {"pairs then OK", "status\n", {"volume: 50\nstate: stop\n", "OK\n"}, {"status"}},
        {"blank lines get no answer", "\n   \t\nping\n", {"", "OK\n"}, {"ping"}},
        {"leading spaces before a command", "   ping\n", {"", "OK\n"}, {"ping"}},
        {"unknown command is an ACK and the connection goes on", "bogus\nping\n",
         {"ACK [5@0] {bogus} unknown command \"bogus\"\n", "", "OK\n"}, {"bogus", "ping"}},
        {"ACK message with a line feed stays on one line", "seek 1\n", {"ACK [2@0] {seek} bad argument\n"}, {"seek"}},
        {"close answers then ends", "close\nping\n", {"", "OK\n"}, {"close"}},
        {"last command without a feed is still answered", "ping", {"", "OK\n"}, {"ping"}},
        {"spaces around a list keyword make it a command", " command_list_begin\n",
         {"ACK [5@0] {command_list_begin} unknown command \"command_list_begin\"\n"}, {"command_list_begin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole script arrives as one chunk, so the ping after close is there to be read and
        // still must not run.
        const ServeRun run = serve_script({c.input});
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.writes, c.writes);
        EXPECT_EQ(run.ran, c.ran);
    }
}

TEST(MpdServe, ClosesSilentlyOnLinesThatAreNotCommands) {
    // The last input puts the bad line inside a list: the check applies to collected lines too,
    // and the list is dropped.
    for (const char* line : {"GET / HTTP/1.1\r\n", "Ping\n", "1\n", "\"ping\"\n", "command_list_begin\nPing\n"}) {
        SCOPED_TRACE(line);
        // The added ping would run and be answered if the connection went on, so empty writes and
        // an empty ran prove that it ended.
        const ServeRun run = serve_script({std::string(line) + "ping\n"});
        EXPECT_EQ(run.error, "not an MPD command; closing the connection");
        EXPECT_TRUE(run.writes.empty());
        EXPECT_TRUE(run.ran.empty());
    }
    const ServeRun too_long = serve_script({std::string(70000, 'a')});
    EXPECT_EQ(too_long.error, "command line too long");
    EXPECT_TRUE(too_long.writes.empty());
}

TEST(MpdServe, RunsCommandListsInOneWrite) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> writes;
        std::vector<std::string> ran;
        bool password_set = false;
    };
    // The index in an ACK counts commands from 0, so ping, a blank line and bogus give 5@1. In ok
    // mode list_OK follows the pairs of each command that succeeded, and one OK closes the list. A
    // failure puts its ACK in place of that OK, and the commands behind it do not run.
    const Case cases[] = {
        {"stops at the first failure with its index",
         "command_list_begin\nping\nbogus\nping\ncommand_list_end\n",
         {"ACK [5@1] {bogus} unknown command \"bogus\"\n"}, {"ping", "bogus"}},
        {"ok mode", "command_list_ok_begin\nping\nstatus\ncommand_list_end\n",
         {"list_OK\nvolume: 50\nstate: stop\nlist_OK\nOK\n"}, {"ping", "status"}},
        {"plain mode has no list_OK", "command_list_begin\nping\nstatus\ncommand_list_end\n",
         {"volume: 50\nstate: stop\nOK\n"}, {"ping", "status"}},
        {"empty list", "command_list_begin\ncommand_list_end\n", {"OK\n"}, {}},
        {"blank lines do not count for the index", "command_list_begin\n\nping\n  \nbogus\ncommand_list_end\n",
         {"ACK [5@1] {bogus} unknown command \"bogus\"\n"}, {"ping", "bogus"}},
        {"close inside a list does not end the connection",
         "command_list_begin\nclose\ncommand_list_end\nping\n", {"OK\n", "", "OK\n"}, {"close", "ping"}},
        {"idle inside a list goes to the dispatcher", "command_list_begin\nidle\ncommand_list_end\n",
         {"ACK [5@0] {idle} idle is not allowed in a command list\n"}, {"idle"}},
        {"nested begin is an unknown command", "command_list_begin\ncommand_list_begin\ncommand_list_end\n",
         {"ACK [5@0] {command_list_begin} unknown command \"command_list_begin\"\n"}, {"command_list_begin"}},
        {"password inside a list authorises what follows",
         "command_list_begin\npassword pw\nstatus\ncommand_list_end\n", {"volume: 50\nstate: stop\nOK\n"},
         {"password", "status"}, /*password_set=*/true},
        {"cut off by end of stream runs nothing", "command_list_begin\nping\nping\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServeRun run = serve_script({c.input}, c.password_set);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.writes, c.writes);
        EXPECT_EQ(run.ran, c.ran);
    }
}

// A queue listing far longer than one answer piece: "playlistinfo" writes it line
// by line as a whole-queue read does; every other command goes to the fake.
constexpr std::size_t kLongAnswerLines = 3000;

std::string long_answer_text() {
    std::string text;
    for (std::size_t i = 0; i < kLongAnswerLines; ++i) {
        // An entry has 84 bytes plus twice the digits of i: 86 for 0 and 92 for 2999, which makes
        // 273780 bytes over 3000 entries. The longest line has 82 bytes, well inside the margin of
        // 200 that the piece check allows.
        text += "file: music/" + std::to_string(i) + std::string(60, 'x') + ".flac\nPos: " + std::to_string(i) + "\n";
    }
    return text;
}

struct LongAnswerRun {
    std::vector<std::string> writes;  // after the greeting
    std::string error;
    std::vector<std::string> ran;
};

// Like serve_script, but playlistinfo sends its long text through the AnswerWriter, and a chosen
// write can be made to fail.
LongAnswerRun serve_long_answers(const std::string& input, std::size_t failing_write = static_cast<std::size_t>(-1)) {
    ScriptedStream stream({input});
    stream.failing_write = failing_write;
    FakeDispatcher dispatcher;
    const std::string text = long_answer_text();
    ConnectionHooks hooks{
        [&](const protocol::MpdCommand& command, bool& authorised, AnswerWriter& out) -> CommandAnswer {
            if (!std::holds_alternative<protocol::PlaylistInfo>(command)) return dispatcher(command, authorised);
            dispatcher.ran.push_back("playlistinfo");
            for (std::size_t at = 0; at < text.size();) {
                // The text ends with a feed, so find succeeds each time. Without that last feed
                // npos + 1 would wrap to 0, at would go back to the start and the loop would not
                // end.
                const std::size_t end = text.find('\n', at) + 1;
                out.text().append(text, at, end - at);
                // Offered after every line, so that a piece can leave soon after it is full. The
                // loop does not look at whether the write worked; after a failure it runs to its
                // end, and the error has to come out of serve.
                out.send_full_piece();
                at = end;
            }
            // The body went through the writer already, so no pairs are left to format and serve
            // only has to close the answer.
            return std::vector<ResponsePair>{};
        },
        [](const protocol::Idle&, LineReader&, ByteStream&) -> tl::expected<IdleEnd, StreamError> {
            return IdleEnd::Answered;
        }};
    LongAnswerRun run;
    auto served = serve(stream, /*password_set=*/false, hooks);
    if (!served) run.error = served.error().message;
    if (!stream.writes.empty()) run.writes.assign(stream.writes.begin() + 1, stream.writes.end());
    run.ran = dispatcher.ran;
    return run;
}

std::string joined(const std::vector<std::string>& writes) {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
}

TEST(MpdServe, LongAnswersLeaveInPiecesWithTheSameBytes) {
    const std::string text = long_answer_text();
    // Makes sure that the answer is long enough to need several pieces; otherwise the count of
    // writes below would prove nothing.
    ASSERT_GT(text.size(), 3 * kAnswerPieceBytes);
    struct Case {
        const char* name;
        std::string input;
        std::string wire;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"single command", "playlistinfo\nping\n", text + "OK\n" + "OK\n", {"playlistinfo", "ping"}},
        {"ok list", "command_list_ok_begin\nplaylistinfo\nstatus\nplaylistinfo\ncommand_list_end\n",
         text + "list_OK\nvolume: 50\nstate: stop\nlist_OK\n" + text + "list_OK\nOK\n",
         {"playlistinfo", "status", "playlistinfo"}},
        {"list failing after a long answer", "command_list_begin\nplaylistinfo\nbogus\nping\ncommand_list_end\n",
         text + "ACK [5@1] {bogus} unknown command \"bogus\"\n", {"playlistinfo", "bogus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LongAnswerRun run = serve_long_answers(c.input);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.ran, c.ran);
        // Where the cuts fall is left open here; only the joined bytes must match the wire text.
        EXPECT_EQ(joined(run.writes), c.wire);
        // Sent while produced: full pieces, never the whole answer in one write.
        ASSERT_GT(run.writes.size(), 3u);
        // Leaves out the last write, and also the one just before an OK written on its own,
        // because the rest of an answer may be shorter than a piece.
        for (std::size_t i = 0; i + 1 < run.writes.size() && run.writes[i + 1] != "OK\n"; ++i) {
            EXPECT_GE(run.writes[i].size(), kAnswerPieceBytes) << i;
            EXPECT_LT(run.writes[i].size(), kAnswerPieceBytes + 200) << i;
        }
    }
}

TEST(MpdServe, AClientGoneHalfWayThroughALongAnswerEndsTheConnection) {
    // The second piece fails (write 0 is the greeting): nothing more is sent and
    // the next command never runs.
    for (const char* input : {"playlistinfo\nping\n", "command_list_ok_begin\nplaylistinfo\nping\ncommand_list_end\n"}) {
        SCOPED_TRACE(input);
        // Write 1 is the first piece and write 2 the second, so exactly one piece is recorded
        // after the greeting.
        const LongAnswerRun run = serve_long_answers(input, /*failing_write=*/2);
        EXPECT_EQ(run.error, "write: " + std::make_error_code(std::errc::broken_pipe).message());
        ASSERT_EQ(run.writes.size(), 1u);
        // The length of the piece is not fixed here, only that it is the beginning of the answer.
        EXPECT_EQ(run.writes[0], long_answer_text().substr(0, run.writes[0].size()));
        EXPECT_EQ(run.ran, std::vector<std::string>{"playlistinfo"});
    }
}

TEST(MpdServe, AListPastItsCapIsCutOffUnrunAsItsBytesArrive) {
    std::string pings = "command_list_begin\n";
    // A ping has 5 bytes as sent. Counting up to and including the cap divided by 5 adds one more
    // than fits, so the last one goes past the cap.
    for (std::size_t i = 0; i <= kMaxCommandListBytes / 5; ++i) pings += "ping\n";
    // Under the cap as sent, past it as kept: each byte that is not UTF-8 becomes
    // a three-byte replacement character.
    std::string not_utf8 = "command_list_begin\n";
    while (not_utf8.size() < kMaxCommandListBytes / 3 + 65536) not_utf8 += "bogus " + std::string(60'000, '\xff') + "\n";
    struct Case {
        const char* name;
        std::string list;
    };
    // In the second list a line has 60007 bytes as sent, but its 60000 bad bytes decode to 180000.
    // A third of the cap as sent is thus about the whole cap as kept, and the extra 65536 bytes
    // take it over.
    const Case cases[] = {{"pings past the cap", pings}, {"past the cap once decoded", not_utf8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What follows the cap is never read: the connection ends first.
        ScriptedStream stream({c.list, std::string("command_list_end\nping\n")});
        FakeDispatcher dispatcher;
        const ConnectionHooks hooks{[&](const protocol::MpdCommand& command, bool& authorised,
                                        AnswerWriter&) { return dispatcher(command, authorised); },
                                    {}};
        auto served = serve(stream, /*password_set=*/false, hooks);
        ASSERT_FALSE(served);
        // The message differs from the one for a single long line, "command line too long", so the
        // two caps can be told apart.
        EXPECT_EQ(served.error().message, "command list too long");
        EXPECT_EQ(stream.writes, std::vector<std::string>{"OK MPD 0.23.0\n"});
        EXPECT_TRUE(dispatcher.ran.empty());
        std::array<char, 16> rest{};
        // A full read of 16 bytes shows that input is still waiting: the last chunk alone has 22,
        // while a drained stream would give 0.
        EXPECT_EQ(stream.read_some(rest).value_or(0), rest.size());
    }
}

TEST(MpdServe, AListAnswerForAClientThatDoesNotReadIsHeldToABound) {
    // About 3 MB of answer, sent into a client that takes nothing unless the
    // server waits for it.
    constexpr std::size_t kStatuses = 100'000;
    std::string input = "command_list_ok_begin\n";
    // These lines take 700000 bytes as sent, which has to stay under kMaxCommandListBytes, or
    // serve would cut the list off before running it.
    for (std::size_t i = 0; i < kStatuses; ++i) input += "status\n";
    ScriptedStream stream({input + "command_list_end\n"});
    // From here write_without_waiting takes 0 bytes, so the answer can leave only through
    // write_all, which stands for waiting on the client.
    stream.stalled_reader = true;
    FakeDispatcher dispatcher;
    const ConnectionHooks hooks{[&](const protocol::MpdCommand& command, bool& authorised,
                                    AnswerWriter&) { return dispatcher(command, authorised); },
                                {}};
    ASSERT_TRUE(serve(stream, /*password_set=*/false, hooks));
    EXPECT_EQ(dispatcher.ran.size(), kStatuses);
    std::string expected;
    // Each status adds 11 + 12 + 8 = 31 bytes, so the list gives 3100000 bytes before the closing
    // OK.
    for (std::size_t i = 0; i < kStatuses; ++i) expected += "volume: 50\nstate: stop\nlist_OK\n";
    const std::vector<std::string> answer(stream.writes.begin() + 1, stream.writes.end());
    EXPECT_EQ(joined(answer), expected + "OK\n");
    // Every write is what the server held for the client at that moment.
    for (const auto& write : answer) EXPECT_LE(write.size(), kMaxHeldAnswerBytes + kAnswerPieceBytes);
}

TEST(MpdServe, StopEndsQuietlyAndDropsAListBeingCollected) {
    // read_some removes a stop as it reports it, so the second one keeps a further read from
    // finding the end of the stream instead.
    const ServeRun run = serve_script({std::string("command_list_begin\nping\n"), ScriptedStop{}, ScriptedStop{}});
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.writes.empty());
    EXPECT_TRUE(run.ran.empty());
}

TEST(MpdServe, IdleNeedsAuthorisation) {
    // A refused idle does not end the connection: the ping behind it is still answered.
    const ServeRun locked = serve_script({std::string("idle player\nping\n")}, /*password_set=*/true);
    EXPECT_EQ(locked.writes, (std::vector<std::string>{std::string(kPermissionAck), "", "OK\n"}));
    EXPECT_TRUE(locked.idles.empty());

    // The fake sets the flag through the reference it was given, and serve looks at the same flag
    // when the idle line comes, so the idle gets to its hook.
    const ServeRun open = serve_script({std::string("password pw\nidle player mixer\n")}, /*password_set=*/true);
    EXPECT_EQ(open.writes, (std::vector<std::string>{"", "OK\n", "changed: player\nOK\n"}));
    EXPECT_EQ(open.idles, (std::vector<std::vector<std::string>>{{"player", "mixer"}}));
}

// An ACK goes out as one write: its code, list index, command and the message
// with its line breaks turned into spaces.
TEST(MpdServe, AnAckIsOneWriteOfItsLine) {
    // write_ack is called directly, without a session, so there is no greeting and the ACK is
    // write 0.
    ScriptedStream stream({});
    AckError error(kAckPermission, "idle", "no\r\nway");
    error.list_index = 2;
    ASSERT_TRUE(write_ack(stream, error));
    EXPECT_EQ(stream.writes, (std::vector<std::string>{"ACK [4@2] {idle} no  way\n"}));

    // One write is recorded by now, so the next has number 1 and fails.
    stream.failing_write = 1;
    const auto failed = write_ack(stream, error);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, StreamError::Kind::Io);
}

TEST(MpdServe, StoppingTheServerAnswersAnIdleClientBeforeEnding) {
    ScriptedStream stream({std::string("idle\n"), ScriptedStop{}, ScriptedStop{}});
    FakeDispatcher dispatcher;
    // Nothing in this test reports a change on the channel, so the answer to the idle can come
    // only from the stop.
    idle::ChangeChannel channel;
    const ConnectionHooks hooks{
        [&](const protocol::MpdCommand& command, bool& authorised, AnswerWriter&) {
            return dispatcher(command, authorised);
        },
        [&](const protocol::Idle& idle, LineReader& reader, ByteStream& out) {
            return idle_race(idle, reader, out, channel);
        }};
    EXPECT_TRUE(serve(stream, /*password_set=*/false, hooks));
    // An idle that ends without a change is answered like a command without pairs: an empty body,
    // then OK.
    EXPECT_EQ(stream.writes, (std::vector<std::string>{"OK MPD 0.23.0\n", "", "OK\n"}));
}

}  // namespace
}  // namespace larkspin::mpd::connection
