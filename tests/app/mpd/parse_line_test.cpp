/*
 * Checks the way from a line of text to a typed command: tokenize splits the line, the number
 * parsers read single arguments, and parse_line picks the command and judges its arguments. Each
 * test walks through inputs and puts the current one in the trace. The outcome of parse_line has
 * to keep three cases apart: no command for a blank line, UnrecognisedCommand for an unknown name,
 * and BadArgument for a known name whose arguments do not fit.
 */
#include "app/mpd/protocol/parse_line.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/mpd/protocol/argument_numbers.hpp"
#include "app/mpd/protocol/tokenize.hpp"

namespace larkspin::mpd::protocol {
namespace {

TEST(MpdTokenize, SplitsQuotedAndUnquotedTokens) {
    struct Case {
        const char* name;
        std::string_view line;
        std::vector<std::string> want;
    };
    // Outside quotes a token ends at white space, which includes U+00A0 and U+2003, and a quote or
    // backslash within it is plain text. A token that starts with a quote ends at the next
    // unescaped quote even with no space behind it, so "a"b gives a and b. Inside quotes a
    // backslash makes the next whole character literal; there are no escapes such as a line feed.
    const Case cases[] = {
        {"plain words", "play 3", {"play", "3"}},
        {"tabs and repeated spaces", "\tplay  \t 3 ", {"play", "3"}},
        {"no-break space separates", "play\xC2\xA0" "3", {"play", "3"}},
        {"quoted keeps spaces", R"(password "a b  c")", {"password", "a b  c"}},
        {"escaped quote and backslash", R"(password "say \"hi\" \\o/")", {"password", R"(say "hi" \o/)"}},
        {"escaped plain letter", R"(password "\a")", {"password", "a"}},
        {"unterminated quote runs to the end", R"(password "open end)", {"password", "open end"}},
        {"trailing backslash in quotes is dropped", "password \"x\\", {"password", "x"}},
        {"two quoted tokens without a space", R"("a""b")", {"a", "b"}},
        {"closing quote ends token before a word", R"("a"b)", {"a", "b"}},
        {"empty quoted token", R"("" x)", {"", "x"}},
        {"quotes inside an unquoted token are plain", R"(pa"ss\w "x")", {R"(pa"ss\w)", "x"}},
        {"escaped multi-byte character", "password \"\\\xC3\xA9\"", {"password", "\xC3\xA9"}},
        {"multi-byte characters stay whole", "idle \xE2\x80\x83x", {"idle", "x"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenize(c.line), c.want);
    }
}

// Each parser takes the whole argument or gives none: a leading space, a unit, a second sign or a
// hex prefix is refused, not skipped. One leading plus is allowed.
TEST(MpdArgumentNumbers, AcceptOnlyTheirSyntax) {
    EXPECT_EQ(parse_unsigned("+42"), 42U);
    // The largest 32-bit value passes, and one more is refused in the loop below, not wrapped to
    // 0.
    EXPECT_EQ(parse_unsigned("4294967295"), 4294967295U);
    for (const char* bad : {"", "+", "-", "-1", "4294967296", "1.0", " 1", "++1", "1e3"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_unsigned(bad), std::nullopt);
    }
    // Both ends of the 32-bit range are reachable, and one step past either end gives none.
    EXPECT_EQ(parse_signed("-2147483648"), INT32_MIN);
    EXPECT_EQ(parse_signed("+2147483647"), INT32_MAX);
    for (const char* bad : {"", "+", "-", "+-1", "-+1", "2147483648", "-2147483649", "5.5", "0x1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_signed(bad), std::nullopt);
    }
    EXPECT_EQ(parse_seconds("12.5"), 12.5);
    EXPECT_EQ(parse_seconds("+1e2"), 100.0);
    EXPECT_EQ(parse_seconds("-0.25"), -0.25);
    // Too small for a double: the nearest double is zero, with the sign kept.
    for (const char* tiny : {"1e-400", "+1e-400", "-1e-400", "0.0000001e-330"}) {
        SCOPED_TRACE(tiny);
        const auto seconds = parse_seconds(tiny);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_EQ(*seconds, 0.0);
        // 0.0 and -0.0 compare equal, so the check above cannot see the sign and it is tested
        // apart: "-1e-400" has to give -0.0.
        EXPECT_EQ(std::signbit(*seconds), tiny[0] == '-');
    }
    // Rounds to the smallest double above zero, about 4.9e-324. The fallback of 0 makes a refusal
    // fail here as well.
    EXPECT_GT(parse_seconds("4e-324").value_or(0), 0.0);
    // Too large is treated differently from too small: 1e400 is refused, as are written infinities
    // and nan, so none of these yields a value that is not finite.
    for (const char* bad : {"", "+", "inf", "-inf", "nan", "infinity", "1e400", "+-1", "1s", "0x10", " 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_seconds(bad), std::nullopt);
    }
}

TEST(MpdParseLine, TypesEachCommandAndRefusesBadArguments) {
    struct Case {
        std::string_view line;
        // None is for a line without any token. A quoted empty string is a token, so it gives
        // UnrecognisedCommand with an empty name.
        std::optional<MpdCommand> want;
    };
    // Names match by exact case, may be quoted, and surplus arguments are ignored. For play and
    // playid, -1 equals leaving the argument out, while playlistid refuses it. setvol clamps whole
    // numbers, 250 to 100 and -20 to 0, but volume keeps -5 as it is. A sign on the argument of
    // seekcur sets its first field: +5 gives {true, 5.0} and 5 gives {false, 5.0}. idle passes on
    // names it does not know, such as bogus.
    const Case cases[] = {
        {"", std::nullopt},
        {" \t  ", std::nullopt},
        {"ping", Ping{}},
        {"ping extra args ignored", Ping{}},
        {"PING", UnrecognisedCommand{"PING"}},
        {"Ping", UnrecognisedCommand{"Ping"}},
        {"pin", UnrecognisedCommand{"pin"}},
        {"bogus 1 2", UnrecognisedCommand{"bogus"}},
        {"\"\"", UnrecognisedCommand{""}},
        {"\"play\" 3", Play{3}},
        {"close", Close{}},
        {"password", Password{""}},
        {"password \"se cret\" more", Password{"se cret"}},
        {"commands", Commands{}},
        {"notcommands", NotCommands{}},
        {"tagtypes", TagTypes{}},
        {"urlhandlers", UrlHandlers{}},
        {"decoders", Decoders{}},
        {"outputs", Outputs{}},
        {"status", Status{}},
        {"currentsong", CurrentSong{}},
        {"stats", Stats{}},
        {"playlistinfo", PlaylistInfo{}},
        {"playlistinfo 2:5", PlaylistInfo{MpdRange::range(2, 5)}},
        {"playlistinfo x", BadArgument{"playlistinfo"}},
        {"playlistid", PlaylistId{}},
        {"playlistid 9", PlaylistId{9}},
        {"playlistid -1", BadArgument{"playlistid"}},
        {"play", Play{}},
        {"play -1", Play{}},
        {"play -2", BadArgument{"play"}},
        {"play +7", Play{7}},
        {"playid -1", PlayId{}},
        {"playid 12", PlayId{12}},
        {"playid x", BadArgument{"playid"}},
        {"pause", Pause{}},
        {"pause 1", Pause{true}},
        {"pause 0", Pause{false}},
        {"pause 2", BadArgument{"pause"}},
        {"stop", Stop{}},
        {"next", Next{}},
        {"previous", Previous{}},
        {"seek 2 10.5", Seek{2, 10.5}},
        {"seek 2", BadArgument{"seek"}},
        {"seek -2 1", BadArgument{"seek"}},
        {"seekid 4 -3", SeekId{4, -3.0}},
        {"seekid 4 nan", BadArgument{"seekid"}},
        {"seekcur +5", SeekCur{true, 5.0}},
        {"seekcur -5", SeekCur{true, -5.0}},
        {"seekcur 5", SeekCur{false, 5.0}},
        {"seekcur inf", BadArgument{"seekcur"}},
        {"seekcur", BadArgument{"seekcur"}},
        {"setvol 50", SetVol{50}},
        {"setvol 250", SetVol{100}},
        {"setvol -20", SetVol{0}},
        {"setvol 50.5", BadArgument{"setvol"}},
        {"setvol", BadArgument{"setvol"}},
        {"getvol", GetVol{}},
        {"volume -5", Volume{-5}},
        {"volume +5", Volume{5}},
        {"volume", BadArgument{"volume"}},
        {"clear", Clear{}},
        {"delete 3", Delete{MpdRange::single(3)}},
        {"delete 3:7", Delete{MpdRange::range(3, 7)}},
        {"delete 3:", Delete{MpdRange::from(3)}},
        {"delete :7", BadArgument{"delete"}},
        {"delete 3:x", BadArgument{"delete"}},
        {"delete -1", BadArgument{"delete"}},
        {"delete", BadArgument{"delete"}},
        {"deleteid 8", DeleteId{8}},
        {"deleteid", BadArgument{"deleteid"}},
        {"move 1:3 0", Move{MpdRange::range(1, 3), 0}},
        {"move 1", BadArgument{"move"}},
        {"move 1 -1", BadArgument{"move"}},
        {"moveid 5 2", MoveId{5, 2}},
        {"moveid 5", BadArgument{"moveid"}},
        {"shuffle", Shuffle{}},
        {"random 1", Random{true}},
        {"repeat 0", Repeat{false}},
        {"consume 1", Consume{true}},
        {"random on", BadArgument{"random"}},
        {"repeat", BadArgument{"repeat"}},
        {"single 0", Single{SingleMode::Off}},
        {"single 1", Single{SingleMode::On}},
        {"single oneshot", Single{SingleMode::Oneshot}},
        {"single ONESHOT", BadArgument{"single"}},
        {"single", BadArgument{"single"}},
        {"idle", Idle{}},
        {"idle player mixer", Idle{{"player", "mixer"}}},
        {"idle database bogus", Idle{{"database", "bogus"}}},
        {"noidle", NoIdle{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line \"") + std::string(c.line) + "\"");
        const auto got = parse_line(c.line);
        // Has to be an ASSERT: past this line a result in got means that want holds one too, so
        // both can be dereferenced.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            // Comparing the index first tells a wrong command type from a wrong argument, since
            // the check after it reports only true or false.
            EXPECT_EQ(got->index(), c.want->index());
            EXPECT_TRUE(*got == *c.want);
        }
    }
}

}  // namespace
}  // namespace larkspin::mpd::protocol
