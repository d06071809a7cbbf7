/*
 * Checks how lyrics text is judged for usable timing without comparing parsed documents.
 * has_timing answers yes or no, sync_level grades the same question as 0 for none, 1 for lines and
 * 2 for words, and the named patterns find single stamps in raw text. Much of the LRC part is
 * about files that have stamps but repeat one time too often to be of use.
 */
#include "core/lyrics/lyrics_format.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/lyric_builders.hpp"

namespace larkspin {
namespace {

using lyrics::Format;

TEST(LyricsTiming, LrcLineAndWordStamps) {
    struct Case {
        const char* name;
        std::string text;
        Format format;
        bool timed;
    };
    // Stamps count only with text after them, and one time must not dominate: 4 of 8 lines at the
    // same time still pass, 5 of 8 do not. A single stamped line passes although its time is the
    // only one. In the rescued case 6 of 9 lines stand at 10000, but the word times 10000 and
    // 11000 differ and both have text, which is enough. Word stamps followed by spaces alone
    // cannot rescue a dominated file, as the case with four lines at zero shows.
    const Case cases[] = {
        {"all lines at zero", test::repeated_lines("[00:00.00]words", 6), Format::Lrc, false},
        {"two real stamps among zeros", "[00:00.00]a\n[00:12.30]b\n[00:15.00]c\n", Format::Lrc, true},
        {"one stamped text line", "[00:12.30]only\r\n", Format::Lrc, true},
        {"stamps without text", test::repeated_lines("[00:01.00]", 1) + "[00:02.00]  \n", Format::Lrc, false},
        {"four and four", test::repeated_lines("[00:10.00]x", 4) + test::repeated_lines("[00:20.00]y", 4), Format::Lrc, true},
        {"five and three", test::repeated_lines("[00:10.00]x", 5) + test::repeated_lines("[00:20.00]y", 3), Format::Lrc, false},
        {"five and three rescued by word stamps",
         test::repeated_lines("[00:10.00]x", 5) + test::repeated_lines("[00:20.00]y", 3) + "[00:10.00]<00:10.00>a <00:11.00>b\n",
         Format::EnhancedLrc, true},
        {"two distinct word times with text", "[00:10.00]<00:10.00>one <00:11.00>two", Format::EnhancedLrc, true},
        // The word stamps give no time with text, but they are the line's text.
        {"word stamps followed by nothing", "[00:10.00]<00:10.00> <00:11.00>", Format::EnhancedLrc, true},
        {"word stamps on a dominated line",
         test::repeated_lines("[00:00.00]x", 3) + "[00:00.00]<00:00.00> <00:11.00>\n", Format::EnhancedLrc, false},
        {"plain never", "[00:12.30]a\n[00:15.00]b\n", Format::Plain, false},
        {"repeated stamps on one line count each", "[00:01.00][00:02.00]chorus\n", Format::Lrc, true},
        {"no stamps", "just text", Format::Lrc, false},
    };
    for (const auto& c : cases) EXPECT_EQ(lyrics_format::has_timing(c.format, c.text), c.timed) << c.name;
}

TEST(LyricsTiming, NamedStampPatterns) {
    struct Case {
        std::string_view pattern;
        const char* text;
        bool found;
    };
    // The closing bracket is part of the line pattern, so a fourth fraction digit makes it fail
    // instead of matching the first three. The span pattern allows a namespace prefix, other
    // attributes and spaces around the equals sign, but the element name must end after span.
    const Case cases[] = {
        {lyrics_format::kLineStamp, "[1:2]a", true},
        {lyrics_format::kLineStamp, "[01:02.005]a", true},
        {lyrics_format::kLineStamp, "[01:02:50]a", true},
        {lyrics_format::kLineStamp, "[1234:02]a", false},
        {lyrics_format::kLineStamp, "[01:02.0050]a", false},
        {lyrics_format::kLineStamp, "<01:02.05>a", false},
        {lyrics_format::kWordStamp, "[00:10.00]<00:10.00>one", true},
        {lyrics_format::kWordStamp, "[00:10.00]one", false},
        {lyrics_format::kTtmlSpanBegin, R"(<p><tt:span begin="1s">a</tt:span></p>)", true},
        {lyrics_format::kTtmlSpanBegin, R"(<span xml:lang="en" begin = "1s">)", true},
        {lyrics_format::kTtmlSpanBegin, R"(<spanner begin="1s">)", false},
        {lyrics_format::kTtmlSpanBegin, R"(<span end="1s">)", false},
    };
    // std::regex has no constructor from a string_view, hence the std::string copy. regex_search
    // looks for a match anywhere in the text.
    for (const auto& c : cases)
        EXPECT_EQ(std::regex_search(c.text, std::regex(std::string(c.pattern))), c.found) << c.pattern << " " << c.text;
}

TEST(LyricsTiming, LineStampFractions) {
    // 1:2.5 and 01:02:50 are the same time (62,500 ms); so a file of those two alone
    // is dominated by one time, while 01:02.05 and 01:02.005 differ from it.
    EXPECT_FALSE(lyrics_format::has_timing(Format::Lrc, "[1:2.5]a\n[01:02:50]b\n"));
    EXPECT_TRUE(lyrics_format::has_timing(Format::Lrc, "[01:02.05]a\n[01:02.005]b\n"));
    // Times are compared, not spellings: .05 and .050 are both 50 ms, so both lines stand at
    // 62050.
    EXPECT_FALSE(lyrics_format::has_timing(Format::Lrc, "[01:02.05]a\n[01:02.050]b\n"));
}

TEST(LyricsTiming, TtmlBeginTimesAndSyncLevels) {
    // The leading space is needed, as the string is appended directly to the tag name.
    const std::string ns = R"( xmlns="http://www.w3.org/ns/ttml")";
    struct Case {
        const char* name;
        std::string text;
        int level;
    };
    // Word level needs a begin on the p as well as on its span; a timed span in an untimed p gives
    // 0. A begin that is negative or unreadable does not count. Text that is not well-formed, or
    // that has a DOCTYPE, gives 0 even though its p has a good begin.
    const Case cases[] = {
        {"clock begin on p", "<tt" + ns + R"(><body><p begin="00:00:01.000">a</p></body></tt>)", 1},
        {"prefixed p with seconds", R"(<tt:tt xmlns:tt="http://www.w3.org/ns/ttml"><tt:body><tt:p begin="1.5s">a</tt:p>)"
                                    R"(</tt:body></tt:tt>)", 1},
        {"milliseconds", "<tt" + ns + R"(><body><p begin="1500ms">a</p></body></tt>)", 1},
        {"minutes and seconds", "<tt" + ns + R"(><body><p begin=" 1:02.5 ">a</p></body></tt>)", 1},
        {"spans with begin", "<tt" + ns + R"(><body><p begin="1"><span begin="1" end="2">a</span></p></body></tt>)", 2},
        {"no begin on any p", "<tt" + ns + R"(><body><p><span begin="1">a</span></p></body></tt>)", 0},
        {"unclosed element", "<tt" + ns + R"(><body><p begin="1">a</p></body>)", 0},
        {"unreadable begin", "<tt" + ns + R"(><body><p begin="soon">a</p></body></tt>)", 0},
        {"negative begin", "<tt" + ns + R"(><body><p begin="-2s">a</p></body></tt>)", 0},
        {"document type declaration", "<!DOCTYPE tt><tt" + ns + R"(><body><p begin="1">a</p></body></tt>)", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lyrics_format::sync_level(Format::Ttml, c.text), c.level) << c.name;
        // The two functions must agree, so that a file has timing exactly when its level is above
        // 0.
        EXPECT_EQ(lyrics_format::has_timing(Format::Ttml, c.text), c.level > 0) << c.name;
    }
    EXPECT_EQ(lyrics_format::sync_level(Format::Lrc, "[00:01.00]a"), 1);
    EXPECT_EQ(lyrics_format::sync_level(Format::EnhancedLrc, "[00:01.00]<00:01.00>a <00:02.00>b"), 2);
    // The format alone does not earn a level: three lines at zero are dominated by one time and
    // give 0.
    EXPECT_EQ(lyrics_format::sync_level(Format::EnhancedLrc, test::repeated_lines("[00:00.00]a", 3)), 0);
    EXPECT_EQ(lyrics_format::sync_level(Format::Plain, "[00:01.00]a"), 0);
}

}  // namespace
}  // namespace larkspin
