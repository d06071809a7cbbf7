/*
 * Checks how LineReader cuts a byte stream into lines, how next_line sorts its results, and what
 * the line guard helpers strip and refuse. A ScriptedStream supplies the chunks and stops, and one
 * reader is kept over the whole stream. It has to be the same reader, because a line may begin in
 * one chunk and end in a later one.
 */
#include "app/mpd/connection/line_reader.hpp"

#include <gtest/gtest.h>

#include "app/mpd/connection/line_guard.hpp"
#include "scripted_stream.hpp"

namespace larkspin::mpd::connection {
namespace {

using test::ScriptedChunk;
using test::ScriptedStop;
using test::ScriptedStream;

// One read_line result: the text, or the error's message.
struct LineRead {
    // Counts raw bytes with the line end, so it can differ from text.size(): the invalid UTF-8
    // case takes 10 bytes and gives 13 bytes of text. It is 0 at the end of the stream and for an
    // error.
    std::size_t consumed = 0;
    std::string text;
    std::string error;
    bool operator==(const LineRead&) const = default;
};

// Reads until the end of the stream or a failure other than a stop, and returns that last result
// as well.
std::vector<LineRead> read_all_lines(std::vector<ScriptedChunk> chunks) {
    ScriptedStream stream(std::move(chunks));
    LineReader reader;
    std::vector<LineRead> out;
    while (true) {
        std::string text;
        auto got = reader.read_line(stream, text);
        if (!got) {
            out.push_back({0, text, got.error().message});
            // The stream drops a stop once it has reported it, so reading on after one makes
            // progress.
            if (got.error().kind != StreamError::Kind::Stopped) return out;
            continue;
        }
        out.push_back({*got, text, ""});
        if (*got == 0) return out;
    }
}

TEST(MpdLineReader, SplitsLinesAcrossChunksAndEndOfStream) {
    struct Case {
        const char* name;
        std::vector<ScriptedChunk> chunks;
        std::vector<LineRead> want;
    };
    // With its feed this makes 65537 bytes consumed. The last case goes further, 65000 + 1000 + 1
    // = 66001, and still passes because the feed arrives with the later bytes.
    const std::string long_ok(65536, 'a');
    const Case cases[] = {
        {"two lines in one chunk", {std::string("ping\nstatus\r\n")},
         {{5, "ping\n", ""}, {8, "status\r\n", ""}, {0, "", ""}}},
        {"a line split over chunks", {std::string("pi"), std::string("ng"), std::string("\n")},
         {{5, "ping\n", ""}, {0, "", ""}}},
        {"last line without a feed", {std::string("ping\nclose")}, {{5, "ping\n", ""}, {5, "close", ""}, {0, "", ""}}},
        {"invalid UTF-8 becomes U+FFFD", {std::string("idle \xFF\xE2\x82x\n")},
         {{10, "idle \xEF\xBF\xBD\xEF\xBF\xBDx\n", ""}, {0, "", ""}}},
        {"partial line survives a stop", {std::string("sta"), ScriptedStop{}, std::string("tus\n")},
         {{0, "", "server stopped"}, {7, "status\n", ""}, {0, "", ""}}},
        {"65536 bytes then a feed is accepted", {long_ok + "\n"}, {{65537, long_ok + "\n", ""}, {0, "", ""}}},
        {"70000 bytes without a feed is refused", {std::string(70000, 'a')}, {{0, "", "command line too long"}}},
        {"the cap is checked only after a chunk without a feed",
         {std::string(65000, 'a'), std::string(1000, 'b') + "\n"},
         {{66001, std::string(65000, 'a') + std::string(1000, 'b') + "\n", ""}, {0, "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all_lines(c.chunks), c.want);
    }
}

// The next line while the server may stop: a line, the end of the stream (0),
// none for the stop, and every other failure as the error.
TEST(MpdLineReader, NextLineTellsTheStopFromTheEndAndFromAFailure) {
    ScriptedStream stream({std::string("ping\nsta"), ScriptedStop{}, std::string("tus\n")});
    LineReader reader;
    std::vector<std::optional<std::size_t>> got;
    for (int i = 0; i < 4; ++i) {
        std::string text;
        auto read = next_line(reader, stream, text);
        // Tests the outer result only, so a stop, which is an empty optional inside a good result,
        // passes here.
        ASSERT_TRUE(read) << read.error().message;
        got.push_back(*read);
    }
    // The 7 counts all of "status\n", with the "sta" that was read before the stop.
    EXPECT_EQ(got, (std::vector<std::optional<std::size_t>>{5, std::nullopt, 7, 0}));

    ScriptedStream endless({std::string(70000, 'a')});
    LineReader fresh;
    std::string text;
    const auto refused = next_line(fresh, endless, text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "command line too long");
}

TEST(MpdLineGuard, StripsLineEndsAndRefusesNonCommands) {
    // Trailing CR and LF go in whatever mix they come, while spaces before them stay.
    EXPECT_EQ(strip_line_end("ping\r\n"), "ping");
    EXPECT_EQ(strip_line_end("ping\n\r\r\n"), "ping");
    EXPECT_EQ(strip_line_end("ping  \n"), "ping  ");
    struct Case {
        std::string_view line;
        bool want;
    };
    // The first character after leading blanks decides. U+3000 counts as a blank, an accented
    // letter does not pass as a command letter, and a line with nothing but blanks is let through.
    const Case cases[] = {
        {"ping", true},        {"   ping", true},           {"\xE3\x80\x80ping", true}, {"", true},
        {" \t ", true},        {"Ping", false},             {"GET / HTTP/1.1", false},  {"1ping", false},
        {"\"ping\"", false},   {"\xC3\xA9t\xC3\xA9", false}, {"_x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(looks_like_mpd_command(c.line), c.want);
    }
}

}  // namespace
}  // namespace larkspin::mpd::connection
